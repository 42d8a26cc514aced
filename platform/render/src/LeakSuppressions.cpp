// The font, window and desktop-bus libraries behind the renderer keep process-wide caches that they
// never free (fontconfig also loses a little of what it parses, once per process). Sanitizer builds
// of every program that renders are told not to count those as ours; our own leaks still show.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libcairo.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libSDL2-2.0.so\n"
           "leak:libdbus-1.so\n";
}
#endif
