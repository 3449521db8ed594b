/*
 * Opens libmpv with dlopen, fills a table of function pointers and keeps the outcome, good or bad,
 * for the life of the process. The first get() runs load(), which looks up the symbols through
 * bind() and compares API versions, storing a failure instead of throwing it. Later calls reuse
 * that outcome, so a missing library is not searched for again.
 */
#include "media/MpvLibrary.h"

#include "core/errors/VorlaneError.h"

#include <dlfcn.h>

#include <optional>

namespace vorlane {

namespace {

// The library under its run-time name, or why it could not be used.
struct Loaded {
    MpvLibrary library;
    std::optional<QString> failure;
};

// F is deduced from the member, which gives dlsym's untyped pointer the signature in mpv's header.
template <class F>
bool bind(void* handle, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

Loaded load() {
    Loaded loaded;
    // RTLD_NOW makes unresolved functions fail here rather than during playback; RTLD_LOCAL keeps
    // libmpv's symbols out of the lookups of libraries loaded later.
    void* handle = dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = dlopen("libmpv.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        loaded.failure = QStringLiteral("The media player library (libmpv) is not installed.");
        return loaded;
    }
    MpvLibrary& l = loaded.library;
    // The chain stops at the first missing symbol, so the version function below is called only
    // once it is bound.
    const bool complete = bind(handle, "mpv_create", l.create) &&
                          bind(handle, "mpv_initialize", l.initialize) &&
                          bind(handle, "mpv_terminate_destroy", l.terminate_destroy) &&
                          bind(handle, "mpv_set_option_string", l.set_option_string) &&
                          bind(handle, "mpv_set_property_async", l.set_property_async) &&
                          bind(handle, "mpv_get_property", l.get_property) &&
                          bind(handle, "mpv_observe_property", l.observe_property) &&
                          bind(handle, "mpv_unobserve_property", l.unobserve_property) &&
                          bind(handle, "mpv_command_async", l.command_async) &&
                          bind(handle, "mpv_wait_event", l.wait_event) &&
                          bind(handle, "mpv_set_wakeup_callback", l.set_wakeup_callback) &&
                          bind(handle, "mpv_error_string", l.error_string) &&
                          bind(handle, "mpv_client_api_version", l.client_api_version) &&
                          bind(handle, "mpv_render_context_create", l.render_context_create) &&
                          bind(handle, "mpv_render_context_free", l.render_context_free) &&
                          bind(handle, "mpv_render_context_render", l.render_context_render) &&
                          bind(handle, "mpv_render_context_set_update_callback",
                               l.render_context_set_update_callback) &&
                          bind(handle, "mpv_render_context_update", l.render_context_update);
    // The same major version as the header this program was built with.
    if (!complete || (l.client_api_version() >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
        // The major version is above the low 16 bits: 0x20001 >> 16 gives 2, whatever the minor
        // version.
        loaded.library = MpvLibrary();
        loaded.failure = QStringLiteral(
            "The installed media player library (libmpv) does not fit this "
            "program.");
    }
    // The library stays loaded for the process: players and their threads may still run.
    return loaded;
}

}  // namespace

const MpvLibrary& MpvLibrary::get() {
    // Initialised once even when threads race here; a stored failure throws anew on each call.
    static const Loaded loaded = load();
    if (loaded.failure) throw StateException(*loaded.failure);
    return loaded.library;
}

}  // namespace vorlane
