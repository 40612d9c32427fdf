// From outside a process, how long its GUI thread leaves its windows without an answer: the window
// manager's ping (_NET_WM_PING) sent to the process's first managed window, one at a time, 2 ms
// after each answer, until the process ends:
//   bench_window_ping PID [milliseconds]
// Prints each answer that took the given time or more (10 ms by default) with the steady clock's
// time the ping was sent and the time it was answered (the clock bench_gui_latency --trace prints
// at each phase's beginning), then how many were answered, the longest and how many took over
// 50 ms. Qt answers a ping on the GUI thread, so an answer waits for whatever holds that thread,
// and for a CPU for the thread that reads the display's events. Run it on a display beside the
// program (QOR_BENCH_PLATFORM=xcb for bench_gui_latency), on a core the program doesn't use, so
// that its own waits stay out of the figure. A ping out when its window goes is counted apart.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string_view>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double nowMilliseconds() { return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(); }

template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
    const Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr),
        &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

struct Atoms {
    xcb_atom_t clients, pid, protocols, ping;
};

// The first window the window manager lists for the process: the one it showed first.
xcb_window_t firstWindow(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms, std::uint32_t pid) {
    const Owned<xcb_get_property_reply_t> list(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atoms.clients, XCB_ATOM_WINDOW, 0, 4096), nullptr),
        &std::free);
    if (!list) return XCB_WINDOW_NONE;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    const int count = xcb_get_property_value_length(list.get()) / 4;
    for (int i = 0; i < count; ++i) {
        const Owned<xcb_get_property_reply_t> owner(
            xcb_get_property_reply(c, xcb_get_property(c, 0, windows[i], atoms.pid, XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        if (owner && xcb_get_property_value_length(owner.get()) == 4 &&
            *static_cast<const std::uint32_t*>(xcb_get_property_value(owner.get())) == pid)
            return windows[i];
    }
    return XCB_WINDOW_NONE;
}

bool shown(xcb_connection_t* c, xcb_window_t window) {
    const Owned<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

enum class Answer { answered, gone, none };

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_window_ping PID [milliseconds]\n");
        return 2;
    }
    const auto pid = static_cast<pid_t>(std::atoi(argv[1]));
    const double reported = argc > 2 ? std::atof(argv[2]) : 10;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const Atoms atoms{atom(c, "_NET_CLIENT_LIST"), atom(c, "_NET_WM_PID"), atom(c, "WM_PROTOCOLS"),
                      atom(c, "_NET_WM_PING")};
    // The answer goes to the root window with the structure mask.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::uint32_t serial = 0;
    int answers = 0, over = 0, gone = 0, unanswered = 0;
    double longest = 0;
    while (::kill(pid, 0) == 0) {
        const xcb_window_t window = firstWindow(c, root, atoms, static_cast<std::uint32_t>(pid));
        if (window == XCB_WINDOW_NONE) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        xcb_client_message_event_t ping{};
        ping.response_type = XCB_CLIENT_MESSAGE;
        ping.format = 32;
        ping.window = window;
        ping.type = atoms.protocols;
        ping.data.data32[0] = atoms.ping;
        ping.data.data32[1] = ++serial;
        ping.data.data32[2] = window;
        const double sent = nowMilliseconds();
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
        xcb_flush(c);
        Answer answer = Answer::none;
        while (answer == Answer::none && ::kill(pid, 0) == 0 && nowMilliseconds() - sent < 10000) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                    if (message->type == atoms.protocols && message->data.data32[0] == atoms.ping &&
                        message->data.data32[1] == serial)
                        answer = Answer::answered;
                }
                std::free(event);
            }
            if (answer != Answer::none) break;
            if (xcb_connection_has_error(c)) return 1;
            if (nowMilliseconds() - sent > 100 && !shown(c, window)) answer = Answer::gone;
            pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&readable, 1, 50);
        }
        const double back = nowMilliseconds();
        if (answer == Answer::answered) {
            ++answers;
            longest = std::max(longest, back - sent);
            over += back - sent > 50;
            if (back - sent >= reported) std::printf("sent %.1f answered %.1f: %.1f ms\n", sent, back, back - sent);
        } else if (answer == Answer::gone) {
            ++gone;
        } else if (::kill(pid, 0) == 0) {
            ++unanswered;
            std::printf("sent %.1f: no answer in %.0f ms\n", sent, back - sent);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("%d pings answered, the longest in %.1f ms, %d over 50 ms; %d unanswered; %d out when their window "
                "went\n",
                answers, longest, over, unanswered, gone);
    xcb_disconnect(c);
    return 0;
}
