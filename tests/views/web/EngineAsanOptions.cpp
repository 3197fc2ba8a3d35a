// The browser engine frees some of its objects through a base type of another
// size; that mismatch is in the engine's own code, which is not built with the
// sanitizer. Only this executable loads the engine, so only it waives the check.
#ifdef __SANITIZE_ADDRESS__
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif
