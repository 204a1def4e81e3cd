/*
 * Tests packing a module order into one 64-bit word and back, and the rules for a valid order. It
 * also checks that the processor reports whatever order is stored in its engine's requested-order
 * atomic.
 */
#include "model/ModuleOrder.h"
#include "plugin/QuellhavenProcessor.h"

#include <gtest/gtest.h>

TEST (ModuleOrder, DefaultPacksToItsWordAndBack)
{
    // Each slot's index fills one hex digit, with slot 0 in the lowest, so {4, 2, 0, 3, 1, 5, 6}
    // packs to ...6513024; both words also carry the top bit.
    EXPECT_EQ (qh::packModuleOrder (qh::defaultModuleOrder), 0x8000000006543210ull);
    EXPECT_EQ (qh::unpackModuleOrder (0x8000000006543210ull), qh::defaultModuleOrder);

    const qh::ModuleOrder reordered { 4, 2, 0, 3, 1, 5, 6 };
    const auto word = qh::packModuleOrder (reordered);
    EXPECT_EQ (word, 0x8000000006513024ull);
    EXPECT_EQ (qh::unpackModuleOrder (word), reordered);
}

TEST (ModuleOrder, Validity)
{
    struct Case
    {
        qh::ModuleOrder order;
        bool valid;
    };
    // In these cases the first five slots may be shuffled among 0 to 4. An order is rejected if it
    // does not end in 5 then 6, repeats an index, or holds an index outside 0 to 6.
    const Case cases[] {
        { { 0, 1, 2, 3, 4, 5, 6 }, true },
        { { 4, 3, 2, 1, 0, 5, 6 }, true },
        { { 0, 1, 2, 3, 5, 4, 6 }, false }, // limiter before its slot
        { { 0, 1, 2, 3, 4, 6, 5 }, false }, // dither before the limiter
        { { 5, 6, 0, 1, 2, 3, 4 }, false },
        { { 0, 0, 2, 3, 4, 5, 6 }, false }, // repeated index
        { { 0, 1, 2, 3, 7, 5, 6 }, false }, // out of range
        { { 0, 1, 2, 3, 15, 5, 6 }, false },
        { { -1, 1, 2, 3, 4, 5, 6 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (qh::isValidModuleOrder (c.order), c.valid)
            << c.order[0] << c.order[1] << c.order[2] << c.order[3] << c.order[4] << c.order[5] << c.order[6];
}

TEST (ModuleOrder, ProcessorReportsTheRequestedOrder)
{
    QuellhavenProcessor processor;
    const qh::ModuleOrder reordered { 3, 1, 4, 0, 2, 5, 6 };
    // The packed word is stored directly, with no setter, which shows that getModuleOrder unpacks
    // whatever requestedOrder holds.
    processor.engine.requestedOrder.store (qh::packModuleOrder (reordered));
    EXPECT_EQ (processor.getModuleOrder(), reordered);
}
