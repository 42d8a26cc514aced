// fontconfig loses a little of what it parses from its configuration files (once per process);
// sanitizer builds of every program that renders text are told not to count it as ours.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
