// Replaced by the runtime's start-up state (home_dir, set from "HOME" by xo_init).
extern "C" {
char *home_dir = nullptr;
}
