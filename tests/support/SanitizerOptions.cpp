// Run-time options of the sanitizer builds (QH_SANITIZER). A finding of the
// undefined-behaviour sanitizer ends the test that made it, rather than
// scrolling past in a passing run; what lies in the platform's own code and is
// known to be harmless is set aside by name (tests/support/*.supp).
#ifdef QH_SANITIZER_SUPPRESSIONS

extern "C" __attribute__ ((visibility ("default"), used)) const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" QH_SANITIZER_SUPPRESSIONS "/ubsan.supp";
}

extern "C" __attribute__ ((visibility ("default"), used)) const char* __lsan_default_options()
{
    return "suppressions=" QH_SANITIZER_SUPPRESSIONS "/lsan.supp";
}

#endif
