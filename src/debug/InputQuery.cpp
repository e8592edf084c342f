/*
 * Runs the game's dialogs in two ways: a modal call waits for its answer and returns it, while an
 * asynchronous call queues a request and returns its id. The front request of s_queue has
 * PollOpenDialog as its poll callback, which opens the dialog on one pass and takes the answer on
 * a later one. The answer is stored in the request under the mutex; the completion callback then
 * turns it into a map for the dialog event and lets the next request open. Both ways draw on the
 * same scripted answers, which are used up in the order they are asked for.
 */
#include "debug/InputQuery.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "debug/InputQuery_Window.h"
#include "graphics/Graphics_Window.h"
#include "graphics_api/GraphicsDevice.h"
#include "io/LoadSaveFOpen.h"
#include "linux/QuitSignals.h"
#include "linux/window/PlatformInteraction.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "platform/RunState.h"
#include "platform/Timing.h"
#include "support/Support_Data_Structures.h"

namespace {

// The values equal those of WindowDialogKind, because the code casts from one to the other; a
// change here must be made there too.
enum DialogKind : int32_t { kInput = 0, kQuestion = 1, kMessage = 2, kLogin = 3 };

// Counts the terminating zero, so CopyText keeps at most 8193 characters: a text of 9000 loses its
// last 807.
constexpr int32_t kAnswerBufferSize = 8194;

// Overwrites a text before its memory is given back: passwords and answers
// holding them never linger in freed blocks.
void Wipe(char* text)
{
    if (text == nullptr) return;
    // The volatile writes must happen even though the memory is freed next; plain ones could be
    // dropped as having no effect.
    volatile char* p = text;
    while (*p) *p++ = 0;
}

char* CopyText(const char* text)
{
    std::string cut(text != nullptr ? text : "");
    if (cut.size() >= kAnswerBufferSize) cut.resize(kAnswerBufferSize - 1);
    return MemoryManager_StrDup(cut.c_str());
}

// One queued dialog. It owns its texts and its answer, and its destructor frees them. s_queue
// holds bare pointers to these requests, so the destructor also takes the request out of the
// queue.
class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    DIALOG_REQ_CONTEXT(int32_t id, DialogKind kind, const char* first, const char* second, const char* third, HttpProcessCallback process);
    ~DIALOG_REQ_CONTEXT() override;

    DialogKind m_kind;
    // Caption, prompt and default answer in this order; for a login the user name and the
    // password, with the third left empty.
    char* m_texts[3];
    // The answer: set under "HttpMutex" when the request is answered.
    double m_status = 0;
    char* m_answer = nullptr;
    // How much of m_answer is the result. For a login that is the user name alone: "ann#pw" has
    // length 3, and the password follows the '#'.
    int32_t m_answerLength = 0;
    bool m_opened = false;
    // Shown in the game window, which answers it when the player does.
    bool m_inWindow = false;
};

// Oldest first; the front one is open.
std::vector<DIALOG_REQ_CONTEXT*> s_queue;
int32_t s_nextId = 0;

// The stand-in's answers, read once.
struct StandIn {
    bool loaded = false;
    bool present = false;
    std::vector<std::string> answers;
    size_t next = 0;
};
StandIn s_standIn;

StandIn& Answers()
{
    // The flag is set before the lookup, so a missing variable or file is remembered as well and
    // is not looked for again.
    if (!s_standIn.loaded) {
        s_standIn.loaded = true;
        if (const char* file = std::getenv("QUARNEL_DIALOG_ANSWERS")) {
            std::ifstream in(file);
            s_standIn.present = in.good();
            for (std::string line; std::getline(in, line);) s_standIn.answers.push_back(line);
        }
    }
    return s_standIn;
}

struct Answer {
    bool ok;
    std::string text;
};

// The next scripted answer; a missing one cancels.
Answer TakeScripted()
{
    // The line "ok:42" gives OK with the text "42". A line without the prefix cancels but is still
    // used up, which keeps later answers matched to their dialogs.
    StandIn& s = Answers();
    if (s.next >= s.answers.size()) return {false, ""};
    const std::string line = s.answers[s.next++];
    if (line.starts_with("ok:")) return {true, line.substr(3)};
    return {false, ""};
}

// Without a stand-in: the system box for what it can show, else a cancel.
Answer AskSystem(DialogKind kind, const char* caption, const char* text)
{
    if (!g_Headless && (kind == kQuestion || kind == kMessage)) {
        const int answer = PlatformDialog_Ask(caption, text, kind == kQuestion);
        if (answer >= 0) return {answer == 1, answer == 1 ? (kind == kQuestion ? "1" : "OK") : ""};
    }
    g_DebugConsole.Output("Dialog cancelled: no dialog can be shown here\n");
    return {false, ""};
}

// The game window's dialogs serve where no scripted stand-in answers.
bool InWindow() { return !Answers().present && WindowDialog_Available(); }

// The modal dialog in the game window: the main thread waits here, the
// window drawn and its events taken, until the player answers; closing the
// window or a quit signal cancels it.
Answer AskInWindow(DialogKind kind, const char* caption, const char* prompt, const char* startText)
{
    WindowDialog_Open(true, WindowDialogKind(kind), caption, prompt, startText);
    Answer answer{false, ""};
    int32_t status = -1;
    while ((status = WindowDialog_TakeAnswer(true, &answer.text)) < 0) {
        if (Window_PumpMessages() != 0 || QuitSignals_Arrived() || g_pGraphicsDevice == nullptr) {
            WindowDialog_Close(true);
            return {false, ""};
        }
        g_pGraphicsDevice->Present();
        Timing_Sleep(16000);
    }
    answer.ok = status == 1;
    return answer;
}

Answer Ask(DialogKind kind, const char* caption, const char* text)
{
    if (Answers().present) return TakeScripted();
    return AskSystem(kind, caption, text);
}

DIALOG_REQ_CONTEXT* FindListed(int32_t id)
{
    for (HTTP_REQ_CONTEXT* entry = g_pHttpHead; entry != nullptr; entry = entry->m_pNext) {
        if (entry->m_id == id) return static_cast<DIALOG_REQ_CONTEXT*>(entry);
    }
    return nullptr;
}

// Stores the answer of a request that is still listed; others are dropped.
void DialogRequest_Answer(int32_t id, double status, const std::string& text, int32_t length)
{
    if (g_pHttpMutex == nullptr) Mutex_Init(&g_pHttpMutex, "HttpMutex");
    MutexGuard lock(g_pHttpMutex);
    DIALOG_REQ_CONTEXT* request = FindListed(id);
    if (request == nullptr) return;
    request->m_state = HTTP_STATE_COMPLETE;
    request->m_status = status;
    request->m_answer = CopyText(text.c_str());
    request->m_answerLength = length;
}

void AnswerLogin(int32_t id, const Answer& answer)
{
    // The text is split at the first '#', so a password may contain one: "ann#p#w" gives "ann" and
    // "p#w". Without a '#' the whole text is the user name, since substr takes npos as the rest,
    // and a '#' is added for CompleteLogin to skip.
    const size_t hash = answer.text.find('#');
    const std::string user = answer.ok ? answer.text.substr(0, hash) : "";
    std::string joined = answer.ok ? answer.text : "";
    if (answer.ok && hash == std::string::npos) joined += "#";
    // An empty user name counts as no login, even after OK.
    const int32_t n = int32_t(user.size());
    // The status is the user name's length plus one, so "ann" gives 4, and zero means no login.
    // The length passed is 3, where CompleteLogin cuts.
    DialogRequest_Answer(id, n != 0 ? n + 1 : 0, joined, n);
    Wipe(joined.data());
}

// Every answered question says how it ended, whichever way it was shown.
bool FinishQuestion(bool yes)
{
    g_DebugConsole.Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    return yes;
}

// Reduces an answer to what its kind reports. A message is stored as "OK" with status 1 even when
// it was cancelled, a question as "1" or an empty text, an input as the text typed. A login goes
// to AnswerLogin, as its status is more than 0 or 1.
void StoreAnswer(const DIALOG_REQ_CONTEXT* request, const Answer& answer)
{
    if (request->m_kind == kQuestion) FinishQuestion(answer.ok);
    if (request->m_kind == kLogin) return AnswerLogin(request->m_id, answer);
    if (request->m_kind == kMessage) return DialogRequest_Answer(request->m_id, 1, "OK", 2);
    const std::string result = answer.ok ? (request->m_kind == kQuestion ? "1" : answer.text) : "";
    DialogRequest_Answer(request->m_id, answer.ok ? 1 : 0, result, int32_t(result.size()));
}

// A login shows its user name and password; the others their caption and
// prompt (and an input its default answer).
void OpenInWindow(DIALOG_REQ_CONTEXT* request)
{
    char* const* t = request->m_texts;
    request->m_inWindow = true;
    if (request->m_kind == kLogin)
        WindowDialog_Open(false, kWindowDialogLogin, "Login", t[0], t[1]);
    else
        WindowDialog_Open(false, WindowDialogKind(request->m_kind), t[0], t[1], t[2]);
}

Answer AskOutsideWindow(const DIALOG_REQ_CONTEXT* request)
{
    char* const* t = request->m_texts;
    if (request->m_kind == kLogin) return Ask(kLogin, "Login", t[0]);
    return Ask(request->m_kind, t[0], t[1]);
}

// The open dialog is answered at an asynchronous pass after the one that
// opened it: the game steps on beside it for a frame at least.
void PollOpenDialog(HTTP_REQ_CONTEXT* entry)
{
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(entry);
    // Only the front request may act, and once: an answered one stays at the front until its
    // completion runs, and polling it again would ask a second time.
    if (s_queue.empty() || s_queue.front() != request || request->m_state == HTTP_STATE_COMPLETE) return;
    if (!request->m_opened) {
        request->m_opened = true;
        if (InWindow()) OpenInWindow(request);
        return;
    }
    Answer answer{false, ""};
    if (request->m_inWindow) {
        const int32_t status = WindowDialog_TakeAnswer(false, &answer.text);
        if (status < 0) return;
        answer.ok = status == 1;
    } else {
        answer = AskOutsideWindow(request);
    }
    StoreAnswer(request, answer);
    Wipe(answer.text.data());
}

void DialogQueue_ShowNext()
{
    // Requests behind the front get this callback when they move up, which is what makes them wait
    // their turn.
    if (!s_queue.empty()) s_queue.front()->m_pPoll = PollOpenDialog;
}

void FinishRequest(DIALOG_REQ_CONTEXT* request)
{
    if (!s_queue.empty() && s_queue.front() == request) s_queue.erase(s_queue.begin());
    DialogQueue_ShowNext();
}

std::string AnswerPrefix(const DIALOG_REQ_CONTEXT* r) { return std::string(r->m_answer != nullptr ? r->m_answer : "", size_t(r->m_answerLength)); }

// Serves questions as well as inputs. The answer is reported both as text and as a number: "12"
// gives 12, a question's "1" gives 1, and an empty text gives 0.
int32_t CompleteInput(HTTP_REQ_CONTEXT* entry, void*, int32_t* mapIndex)
{
    auto* r = static_cast<DIALOG_REQ_CONTEXT*>(entry);
    const std::string result = AnswerPrefix(r);
    *mapIndex = CreateDsMap(4, "id", double(r->m_id), nullptr, "result", 0.0, result.c_str(), "value", std::atof(result.c_str()), nullptr,
                            "status", r->m_status, nullptr);
    FinishRequest(r);
    return kDialogEvent;
}

int32_t CompleteMessage(HTTP_REQ_CONTEXT* entry, void*, int32_t* mapIndex)
{
    auto* r = static_cast<DIALOG_REQ_CONTEXT*>(entry);
    *mapIndex = CreateDsMap(2, "id", double(r->m_id), nullptr, "status", 1.0, nullptr);
    FinishRequest(r);
    return kDialogEvent;
}

int32_t CompleteLogin(HTTP_REQ_CONTEXT* entry, void*, int32_t* mapIndex)
{
    auto* r = static_cast<DIALOG_REQ_CONTEXT*>(entry);
    std::string user = AnswerPrefix(r);
    const char* answer = r->m_answer != nullptr ? r->m_answer : "";
    // With "ann#pw" and length 3 the password starts at index 4. After a cancel the text is empty
    // and the length 0, so the password stays empty.
    std::string password = size_t(r->m_answerLength) < std::strlen(answer) ? answer + r->m_answerLength + 1 : "";
    *mapIndex = CreateDsMap(4, "id", double(r->m_id), nullptr, "username", 0.0, user.c_str(), "password", 0.0, password.c_str(), "status",
                            r->m_status, nullptr);
    Wipe(password.data());
    FinishRequest(r);
    return kDialogEvent;
}

HttpProcessCallback CompletionOf(DialogKind kind)
{
    if (kind == kLogin) return CompleteLogin;
    return kind == kMessage ? CompleteMessage : CompleteInput;
}

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(int32_t id, DialogKind kind, const char* first, const char* second, const char* third,
                                       HttpProcessCallback process)
    : HTTP_REQ_CONTEXT(nullptr, id, process, nullptr, nullptr), m_kind(kind), m_texts{CopyText(first), CopyText(second), CopyText(third)}
{
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT()
{
    // A request that goes unanswered takes its dialog with it.
    if (m_inWindow && m_state != HTTP_STATE_COMPLETE) WindowDialog_Close(false);
    for (char* text : m_texts) {
        Wipe(text);
        MEM_FREE(text);
    }
    Wipe(m_answer);
    MEM_FREE(m_answer);
    // After a completion FinishRequest has already removed the request and the search finds
    // nothing. One deleted earlier is removed here, so the queue keeps no pointer to freed memory.
    for (auto it = s_queue.begin(); it != s_queue.end(); ++it) {
        if (*it == this) {
            s_queue.erase(it);
            break;
        }
    }
}

int32_t MakeRequest(DialogKind kind, const char* first, const char* second, const char* third)
{
    const int32_t id = s_nextId++;
    s_queue.push_back(new DIALOG_REQ_CONTEXT(id, kind, first, second, third, CompletionOf(kind)));
    if (s_queue.size() == 1) DialogQueue_ShowNext();
    return id;
}

} // namespace

// The default text reaches only the window dialog; the scripted and system routes take no starting
// text. On a cancel *answer is left as it was.
bool InputQuery_Modal(const char* caption, const char* prompt, const char* defaultText, char** answer)
{
    Answer reply = InWindow() ? AskInWindow(kInput, caption, prompt, defaultText) : Ask(kInput, caption, prompt);
    if (!reply.ok) return false;
    MEM_FREE(*answer);
    *answer = CopyText(reply.text.c_str());
    return true;
}

bool Question_Modal(const char* caption, const char* prompt) { return FinishQuestion(Ask(kQuestion, caption, prompt).ok); }

int32_t InputQuery_Async(const char* caption, const char* prompt, const char* defaultText)
{
    return MakeRequest(kInput, caption, prompt, defaultText);
}
int32_t Question_Async(const char* caption, const char* prompt) { return MakeRequest(kQuestion, caption, prompt, nullptr); }
int32_t Message_Async(const char* caption, const char* text) { return MakeRequest(kMessage, caption, text, nullptr); }
int32_t Login_Async(const char* userName, const char* password) { return MakeRequest(kLogin, userName, password, nullptr); }

// Takes from the same list as the dialogs here, so a line used by a file picker is gone for them.
// Past the last line it still returns true, with *ok false.
bool Dialog_TakeScriptedAnswer(bool* ok, std::string* text)
{
    if (!Answers().present) return false;
    const Answer answer = TakeScripted();
    *ok = answer.ok;
    *text = answer.text;
    return true;
}
