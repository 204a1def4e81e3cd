#include "plugin/BoundedXml.h"

#include <gtest/gtest.h>

namespace
{
struct Document
{
    const char* name;
    juce::String text;
    int maxDepth;
    bool accepted;
};

juce::String nested (int depth)
{
    return juce::String::repeatedString ("<A>", depth) + juce::String::repeatedString ("</A>", depth);
}
} // namespace

// The check before the parser: what our writer makes passes, and nothing
// that could make the parser recurse deeper than allowed does.
TEST (BoundedXml, AcceptsOurDocumentsAndRefusesDepthByAnyRoute)
{
    const Document cases[] = {
        { "declaration, attributes, self-closed children",
          R"(<?xml version="1.0" encoding="UTF-8"?> <R a="1" b='x &amp; &quot;y&quot; &lt;&gt; &#10; &#x1F;'><C d="2"/><C/></R>)", 2, true },
        { "comments, processing instructions, CDATA and text",
          "<R><!-- <A><A><A> --><?pi <A><A> ?><![CDATA[<A><A><A>]]>text &apos;here&apos; <C>t</C></R>", 2, true },
        { "line breaks and tabs between attributes", "<R\r\n\ta=\"1\"\r\n  b=\"2\" >\r\n</R>", 1, true },
        { "non-ASCII text", juce::String (juce::CharPointer_UTF8 ("<R t=\"\xc3\xa9t\xc3\xa9\">\xe2\x82\xac</R>")), 1, true },
        { "exactly as deep as allowed", nested (5), 5, true },
        { "one deeper than allowed", nested (6), 5, false },
        { "100 000 deep", nested (100000), 5, false },
        { "deep after the root closed is not read", nested (1) + nested (50), 1, true },
        { "a DTD", "<!DOCTYPE R [<!ENTITY e \"<A><A>\">]><R>&e;</R>", 5, false },
        { "an unknown entity", "<R>&e;</R>", 5, false },
        { "an entity without its semicolon", "<R a=\"&amp\"></R>", 5, false },
        // The parser ends an element at a broken attribute and reads what
        // follows as its siblings' content: a count that went on inside the
        // tag would miss the nesting after it.
        { "unquoted attribute, then depth", "<R><B a=x \">" + nested (10) + "</R>", 5, false },
        { "attribute without a value, then depth", "<R><B a>" + nested (10) + "</R>", 5, false },
        { "slash inside a tag", "<R><B / >" + nested (10) + "</R>", 5, false },
        { "'<' inside an attribute value", "<R a=\"<A>\"></R>", 5, false },
        { "a space before the tag name", "<R>< B/></R>", 5, false },
        { "a close tag before any element", "</R><R/>", 5, false },
        { "an unterminated comment", "<R><!-- </R>", 5, false },
        { "a root that never closes", "<R><A>", 5, false },
        { "empty", "", 5, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (qh::isShallowPlainXml (c.text, c.maxDepth), c.accepted);
        if (c.accepted)
            EXPECT_NE (qh::parseBoundedXml (c.text, c.maxDepth), nullptr);
        else
            EXPECT_EQ (qh::parseBoundedXml (c.text, c.maxDepth), nullptr);
    }
}
