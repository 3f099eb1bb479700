// The GTK shell's global key on its own: sets one combination and says how
// the X server took it ("registered", "taken", "not allowed", "failed: ..."),
// then, for SECONDS, prints "pressed" at each press from anywhere.
//   velkaro-hot-key-check COMBINATION SECONDS
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "host/shell/gtk/hot_keys_gtk.hpp"

int main(int argc, char** argv) {
    if (argc != 3 || !gtk_init_check(nullptr, nullptr)) return 2;
    velkaro::Result<std::optional<velkaro::HotKey>> key = velkaro::parse_hot_key(argv[1]);
    if (!key || !*key) return 2;
    velkaro::GtkHotKeys keys([]() -> GtkWindow* { return nullptr; });
    auto set = keys.set(*key, [] {
        std::printf("pressed\n");
        std::fflush(stdout);
    });
    if (!set) {
        switch (set.error().refusal) {
            case velkaro::HotKeyRefusal::Taken: std::printf("taken\n"); break;
            case velkaro::HotKeyRefusal::NotAllowed: std::printf("not allowed\n"); break;
            case velkaro::HotKeyRefusal::Failed: std::printf("failed: %s\n", set.error().detail.c_str()); break;
        }
        return 0;
    }
    std::printf("registered\n");
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add_seconds(static_cast<unsigned>(std::atoi(argv[2])), +[](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
    }, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
