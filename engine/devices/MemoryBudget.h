// Bytes that the page threads share: a thread takes a share of the budget
// for what one page will hold, and waits while the others' shares leave no
// room for it. Thread-safe; a budget must outlive its shares.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t bytes) : bytes_(bytes) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // A share of the budget, held until destroyed. Taking one waits, in the
    // order asked, until the bytes fit; a share larger than the whole budget
    // waits until nothing else is held. A thread holds at most one share of
    // a budget at a time, so no two threads wait on each other for a new
    // one; a share that grows waits holding what it has, served before the
    // new shares, the oldest first: shares that each hold part of what they
    // need do not take turns growing a step each until none has room to
    // finish, but the first finishes and lets go. When every byte held is
    // held by shares that wait to grow (asked without an urgency question),
    // one of them is given its bytes past its turn and the budget, since
    // nothing held would ever be let go. A share
    // asked with a stop question gives up its place when the question
    // answers true (asked again at each WakeWaiters): it then holds nothing
    // and is Refused. A share asked with an urgency question is given at
    // once, past its turn and past the budget, whenever that answers true
    // (asked again whenever a share is let go and at each WakeWaiters). A
    // share asked within `most` bytes sees a budget of no more than that:
    // it fits once what the budget holds with it is within both.
    // Move-only.
    class Share {
    public:
        Share() = default;
        Share(MemoryBudget& budget, std::size_t bytes, const std::function<bool()>* stopped = nullptr,
              const std::function<bool()>* urgent = nullptr, std::size_t most = SIZE_MAX);
        ~Share();
        Share(Share&& other) noexcept;
        Share& operator=(Share&& other) noexcept;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        // An empty share that tells of a wait given up.
        static Share Refusal();

        // True when the wait was given up because the stop question said so.
        bool Refused() const { return refused_; }
        // The bytes held.
        std::size_t Bytes() const { return bytes_; }

        // Grows the share to `bytes` of `budget` (the one it holds, if any),
        // waiting for the difference as a new share would; what the share
        // holds already counts as nobody else's. False, with the share as it
        // was, when the stop question gave up the wait.
        bool Grow(MemoryBudget& budget, std::size_t bytes, const std::function<bool()>* stopped = nullptr,
                  const std::function<bool()>* urgent = nullptr, std::size_t most = SIZE_MAX);
        // Lets the bytes past `bytes` go, for the shares that wait; a share
        // that holds no more is as it was.
        void ShrinkTo(std::size_t bytes);

    private:
        void Release();
        MemoryBudget* budget_ = nullptr;
        std::size_t bytes_ = 0;
        bool refused_ = false;
        std::uint64_t age_ = 0;  // the ticket it was first given bytes with
    };

    // Wakes every thread waiting for a share, so that each asks its stop
    // question again.
    void WakeWaiters();

    std::size_t Bytes() const { return bytes_; }
    // The bytes held by shares now, and how many wait for theirs.
    std::size_t ReservedBytes();
    std::size_t WaitingShares();

private:
    void ServeNext();
    // Waits, holding `lock`, for `more` bytes beside the `held` ones the
    // asking share holds already: true when they are given. A share that
    // holds bytes waits with the ticket it was first given them with
    // (`age`), which a share given its first bytes comes back with. The
    // bytes fit within the budget and `most`.
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::size_t more, std::size_t held,
                 const std::function<bool()>* stopped, const std::function<bool()>* urgent,
                 std::uint64_t& age, std::size_t most);

    const std::size_t bytes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t used_ = 0;
    std::size_t waiting_ = 0;
    std::size_t waitingHeld_ = 0;  // held by the shares that wait to grow
    std::uint64_t nextTicket_ = 0;  // first come, first served
    std::uint64_t serving_ = 0;
    std::set<std::uint64_t> abandoned_;  // tickets given up before their turn
    // The first tickets of the shares that wait to grow: the oldest of them
    // is served before any new share.
    std::set<std::uint64_t> growing_;
};
