#include <glib.h>

#include "installer/install_steps.h"

namespace install_steps
{

namespace
{

struct MainCall {
    std::shared_ptr<InstallShared> shared;
    std::function<void()> operation;
    bool done = false;
};

gboolean run_main_call(gpointer data)
{
    MainCall &call = **static_cast<std::shared_ptr<MainCall> *>(data);
    InstallShared &shared = *call.shared;
    // Cancel also runs on the main thread, so once it has set the flag no operation follows.
    g_mutex_lock(&shared.mutex);
    bool stopped = shared.stop;
    g_mutex_unlock(&shared.mutex);
    if (!stopped)
        call.operation();
    g_mutex_lock(&shared.mutex);
    call.done = true;
    g_cond_broadcast(&shared.changed);
    g_mutex_unlock(&shared.mutex);
    return G_SOURCE_REMOVE;
}

void free_main_call(gpointer data)
{
    delete static_cast<std::shared_ptr<MainCall> *>(data);
}

// Runs a window operation on the main thread and waits until it ran. A Cancel ends the wait at

} // namespace

// once: the main thread, joining the worker, cannot run the operation any more.
bool on_main_thread(InstallWork *work, std::function<void()> operation)
{
    InstallShared &shared = *work->shared;
    auto call = std::make_shared<MainCall>();
    call->shared = work->shared;
    call->operation = std::move(operation);
    g_mutex_lock(&shared.mutex);
    bool stopped = shared.stop;
    g_mutex_unlock(&shared.mutex);
    if (stopped)
        return false;
    // Always queued: invoking on the default context would run the operation right here
    // whenever the main thread happens not to hold the context.
    GSource *source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_main_call, new std::shared_ptr<MainCall>(call),
                          free_main_call);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    g_mutex_lock(&shared.mutex);
    while (!call->done && !shared.stop)
        g_cond_wait(&shared.changed, &shared.mutex);
    bool done = call->done;
    g_mutex_unlock(&shared.mutex);
    return done;
}

bool stopping(InstallWork *work)
{
    g_mutex_lock(&work->shared->mutex);
    bool stop = work->shared->stop;
    g_mutex_unlock(&work->shared->mutex);
    return stop;
}

// Waits duration_ms unless a Cancel comes first; false after a Cancel.
bool wait_unless_stopped(InstallWork *work, int duration_ms)
{
    InstallShared &shared = *work->shared;
    gint64 end = g_get_monotonic_time() + gint64(duration_ms) * G_TIME_SPAN_MILLISECOND;
    g_mutex_lock(&shared.mutex);
    while (!shared.stop && g_cond_wait_until(&shared.changed, &shared.mutex, end)) {
    }
    bool stop = shared.stop;
    g_mutex_unlock(&shared.mutex);
    return !stop;
}

// The pauses that let the user read the status line; none in a run without pauses.
bool pause_ms(InstallWork *work, int duration_ms)
{
    if (!work->pauses)
        return !stopping(work);
    return wait_unless_stopped(work, duration_ms);
}

void set_status(InstallWork *work, const char *english)
{
    InstallWindow &window = work->shared->window;
    if (window.set_status)
        on_main_thread(work, [&window, english] { window.set_status(english); });
}

// Shows done of total of the band from..to; the bar never moves back.
void show_progress(InstallWork *work, int from, int to, guint64 done, guint64 total)
{
    int percent = to;
    if (total > 0 && done < total)
        percent = from + int((to - from) * (long double)done / total);
    if (percent <= work->progress)
        return;
    work->progress = percent;
    InstallWindow &window = work->shared->window;
    if (window.set_progress)
        on_main_thread(work, [&window, percent] { window.set_progress(percent); });
}

} // namespace install_steps
