#include "linux/ModalBox.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "linux/QuitSignals.h"
#include "platform/RunState.h"

namespace {

// How long the caller waits for the helper thread once the box's process
// was ended, rechecking for a process forked after the last look.
constexpr int kEndRetries = 20;
constexpr int kEndRetryMilliseconds = 50;

// What the helper thread reads: its own copies, since a box given up on may
// still be read after the caller's texts are gone.
struct ShownBox {
    explicit ShownBox(const SDL_MessageBoxData& from) : title(from.title != nullptr ? from.title : ""), message(from.message != nullptr ? from.message : "")
    {
        data = from;
        for (int i = 0; i < from.numbuttons; ++i) texts.emplace_back(from.buttons[i].text != nullptr ? from.buttons[i].text : "");
        buttons.assign(from.buttons, from.buttons + from.numbuttons);
        for (size_t i = 0; i < buttons.size(); ++i) buttons[i].text = texts[i].c_str();
        data.title = title.c_str();
        data.message = message.c_str();
        data.buttons = buttons.data();
        data.colorScheme = nullptr;
        data.window = nullptr;
    }
    ~ShownBox()
    {
        for (int fd : done)
            if (fd >= 0) close(fd);
    }

    std::string title;
    std::string message;
    std::vector<std::string> texts;
    std::vector<SDL_MessageBoxButtonData> buttons;
    SDL_MessageBoxData data{};
    std::atomic<pid_t> thread{0};
    int result = -1;
    int pressed = -1;
    int done[2] = {-1, -1};
};

void ShowOnThisThread(const std::shared_ptr<ShownBox>& box)
{
    box->thread.store(gettid());
    box->result = SDL_ShowMessageBox(&box->data, &box->pressed);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(box->done[1], &byte, 1);
}

// Waits for the helper thread's answer or a quit signal: true when the
// answer came. timeout: -1 for no limit.
bool WaitForAnswer(const ShownBox& box, int timeout)
{
    pollfd fds[2] = {{box.done[0], POLLIN, 0}, {timeout < 0 ? QuitSignals_WaitDescriptor() : -1, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, timeout);
        if (n < 0 && errno == EINTR) {
            if (timeout < 0 && QuitSignals_Arrived()) return false;
            continue;
        }
        return n > 0 && (fds[0].revents & POLLIN) != 0;
    }
}

// SDL shows the box from a process it forks off the calling thread (a
// desktop tool under Wayland): ending the helper thread's children closes
// the box, and SDL's wait for them returns.
void EndBoxProcesses(pid_t thread)
{
    if (thread == 0) return;
    std::ifstream children("/proc/self/task/" + std::to_string(thread) + "/children");
    for (pid_t child; children >> child;) kill(child, SIGKILL);
}

const char* VideoDriver()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return SDL_GetCurrentVideoDriver();
    return std::getenv("SDL_VIDEODRIVER");
}

} // namespace

bool ModalBox_DisplayExists()
{
    if (g_Headless) return false;
    const char* driver = VideoDriver();
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

ModalOutcome ModalBox_Show(const SDL_MessageBoxData& data, int* pressed)
{
    if (QuitSignals_Arrived()) return ModalOutcome::Interrupted;
    if (!ModalBox_DisplayExists()) return ModalOutcome::NotShown;
    auto box = std::make_shared<ShownBox>(data);
    if (pipe2(box->done, O_CLOEXEC) != 0) return ModalOutcome::NotShown;
    std::thread helper(ShowOnThisThread, box);
    if (!WaitForAnswer(*box, -1)) {
        for (int i = 0; i < kEndRetries; ++i) {
            EndBoxProcesses(box->thread.load());
            if (WaitForAnswer(*box, kEndRetryMilliseconds)) break;
        }
        // A box shown inside this process cannot be ended from here; the
        // thread keeps its own copy and goes with the process.
        if (WaitForAnswer(*box, 0)) helper.join();
        else helper.detach();
        return ModalOutcome::Interrupted;
    }
    helper.join();
    if (box->result != 0) return ModalOutcome::NotShown;
    if (box->pressed < 0) return ModalOutcome::Closed;
    *pressed = box->pressed;
    return ModalOutcome::Pressed;
}

ModalOutcome ModalBox_ShowSimple(uint32_t flags, const char* title, const char* text)
{
    const SDL_MessageBoxButtonData ok = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
    const SDL_MessageBoxData data = {flags, nullptr, title, text, 1, &ok, nullptr};
    int pressed = -1;
    return ModalBox_Show(data, &pressed);
}
