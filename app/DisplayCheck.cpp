/*
 * Reads the display variables, decides from them whether and how a window can open, and holds Qt's
 * messages back while the application object is made. The handler, Begin and End share one
 * mutex-guarded list. Begin must come first, as it saves the handler that End puts back.
 */
#include "app/DisplayCheck.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// An unset variable and an empty one both give an empty string, so the checks below treat them
// alike.
std::string EnvText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Owns copies of the strings, because Qt's context need last only for the handler call.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    std::string text;
};

std::mutex g_startupMutex;
QtMessageHandler g_previousHandler = nullptr;
std::vector<HeldMessage> g_heldMessages;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", kNoDisplayMessage);
        std::fflush(stderr);
        // Before Qt's abort: no core file, and no exit handlers that would run
        // on a half-built application.
        _exit(kNoDisplayStatus);
    }
    const std::lock_guard lock(g_startupMutex);
    g_heldMessages.push_back({type, context.category ? context.category : "", text.toStdString()});
}

}  // namespace

DisplayEnvironment CurrentDisplayEnvironment()
{
    return {EnvText("QT_QPA_PLATFORM"), EnvText("DISPLAY"), EnvText("WAYLAND_DISPLAY")};
}

bool HasDisplayToOpen(const DisplayEnvironment& environment)
{
    return !environment.qpaPlatform.empty() || !environment.display.empty() ||
           !environment.waylandDisplay.empty();
}

bool ShouldChooseXcb(const DisplayEnvironment& environment)
{
    return environment.qpaPlatform.empty() && !environment.display.empty();
}

void BeginApplicationStartup()
{
    const std::lock_guard lock(g_startupMutex);
    g_heldMessages.clear();
    g_previousHandler = qInstallMessageHandler(StartupMessageHandler);
}

void EndApplicationStartup()
{
    std::vector<HeldMessage> held;
    QtMessageHandler previous = nullptr;
    {
        // The lock ends with this block, so the replay below runs the previous handler without
        // holding it.
        const std::lock_guard lock(g_startupMutex);
        held.swap(g_heldMessages);
        previous = g_previousHandler;
        g_previousHandler = nullptr;
    }
    qInstallMessageHandler(previous);
    for (const HeldMessage& message : held) {
        // Only type, category and text were kept, so a replayed message carries no file, line or
        // function.
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        const QString text = QString::fromStdString(message.text);
        if (previous)
            previous(message.type, context, text);
        else
            qt_message_output(message.type, context, text);
    }
}
