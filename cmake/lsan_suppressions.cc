// Built into every program of a sanitizer build: the leak check leaves out
// what the font library keeps after its own release (it holds on to a few
// blocks on some of its paths), which is not this program's to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
