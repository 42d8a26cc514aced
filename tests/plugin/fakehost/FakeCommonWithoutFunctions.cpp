// A host library libznCommon.so that lacks every function the module looks up.
extern "C" __attribute__((visibility("default"))) int FakeHostLibraryMarker() {
    return 1;
}
