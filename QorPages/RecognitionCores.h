#pragma once

#include <sched.h>

#include <chrono>
#include <optional>
#include <string>

namespace qor {

// Keeps a recognition off the cores that other recognitions run on, in whichever of this user's
// page readers they run. Each reader is a process of its own, and the scheduler places a woken
// reader by how many tasks each core runs, not by whose: beside a program that takes one of two
// cores whole, two readers may share the free core page after page, both at half speed, while the
// busy core's other half goes to the program alone. So each recognition claims the core it runs
// on, by a name of that core that goes with its holder however it ends, and keeps to the cores
// nobody else claims; where every core is claimed it may run on all of them. Held by the
// recognising thread for one recognition; where that thread may run on one core it does nothing.
class RecognitionCores {
public:
    static constexpr std::chrono::milliseconds lookEvery{100};

    // `scope` names the recognitions that keep apart; `every` spaces the looks of `look`.
    explicit RecognitionCores(std::string scope = userScope(), std::chrono::milliseconds every = lookEvery);
    // Gives the claim up and the thread its cores back.
    ~RecognitionCores();
    RecognitionCores(const RecognitionCores&) = delete;
    RecognitionCores& operator=(const RecognitionCores&) = delete;

    // Follows the core the thread is on and the cores the others claim now, once `every` has
    // passed since the last look: the others' claims come and go while a page is recognised.
    void look();
    // The core this claims, none when it claims none.
    std::optional<int> claimed() const;

    // Every page reader of this user, whichever service started it.
    static std::string userScope();

private:
    void lookNow();
    void claim(int core);
    void release();
    bool claimedElsewhere(int core) const;

    std::string scope_;
    std::chrono::steady_clock::duration every_;
    std::chrono::steady_clock::time_point lastLook_;
    cpu_set_t allowed_;
    cpu_set_t kept_;
    bool spread_ = false;
    int claim_ = -1;
    int claimedCore_ = -1;
};

} // namespace qor
