#pragma once
// Owning pointers for the GLib objects and allocations the GTK shell holds.
#include <glib-object.h>

#include <memory>

namespace velkaro {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GStrvDeleter {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const {
        if (error) g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// A main-loop source that is removed when its owner goes away.
class GSourceId {
public:
    GSourceId() = default;
    GSourceId(const GSourceId&) = delete;
    GSourceId& operator=(const GSourceId&) = delete;
    ~GSourceId() { reset(); }
    void set(guint id) {
        reset();
        id_ = id;
    }
    // For a source that has just removed itself by returning G_SOURCE_REMOVE.
    void forget() { id_ = 0; }
    void reset() {
        if (id_ != 0) g_source_remove(id_);
        id_ = 0;
    }
    explicit operator bool() const { return id_ != 0; }

private:
    guint id_ = 0;
};

}  // namespace velkaro
