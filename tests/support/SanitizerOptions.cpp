// Run-time options of the sanitizer builds (QH_SANITIZER). A finding of the
// undefined-behaviour sanitizer ends the test that made it, rather than
// scrolling past in a passing run; what lies in the platform's own code and is
// known to be harmless is set aside by name (tests/support/ubsan.supp).
#ifdef QH_SANITIZER_SUPPRESSIONS

#include <dlfcn.h>
#include <initializer_list>

extern "C" __attribute__ ((visibility ("default"), used)) const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" QH_SANITIZER_SUPPRESSIONS "/ubsan.supp";
}

#ifdef __SANITIZE_ADDRESS__
// JUCE loads the X libraries at run time and unloads them when it shuts down,
// before the leak checker looks: what they keep for the whole process (libX11's
// globals) is then held by nothing the checker can see, and reported as
// leaked. Held loaded to the end, it is seen as what it is.
namespace
{
[[maybe_unused]] const bool xLibrariesHeld = [] {
    for (const char* name : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrender.so.1", "libXrandr.so.2" })
        dlopen (name, RTLD_NOW | RTLD_NODELETE);
    return true;
}();
} // namespace
#endif

#endif
