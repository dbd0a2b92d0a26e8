#include "engine/devices/MemoryBudget.h"

#include <algorithm>
#include <utility>

void MemoryBudget::ServeNext()
{
    // The next ticket's turn, past those whose holders gave up waiting.
    ++serving_;
    while (abandoned_.erase(serving_) > 0)
        ++serving_;
}

bool MemoryBudget::WaitFor(std::unique_lock<std::mutex>& lock, std::size_t more, std::size_t held,
                           const std::function<bool()>* stopped, const std::function<bool()>* urgent,
                           std::uint64_t& age, std::size_t most)
{
    const auto asked = [](const std::function<bool()>* question) { return question && *question && (*question)(); };
    // A share that grows keeps its place among those that grow; a new one
    // takes a ticket in the order asked.
    const bool grows = held > 0;
    const std::uint64_t ticket = grows ? age : nextTicket_++;
    if (grows)
        growing_.insert(ticket);
    ++waiting_;
    waitingHeld_ += held;
    // A share that grows may be what the others wait for.
    if (grows)
        changed_.notify_all();
    bool given = false;
    bool inTurn = false;
    changed_.wait(lock, [&] {
        inTurn = grows ? *growing_.begin() == ticket : serving_ == ticket && growing_.empty();
        // Every byte held belonging to shares that wait to grow, nothing
        // held would ever be let go: one of them is given its bytes.
        const bool stalled = grows && !urgent && used_ == waitingHeld_;
        given = (inTurn && (used_ == held || used_ + more <= std::min(bytes_, most))) || asked(urgent) || stalled;
        return given || asked(stopped);
    });
    --waiting_;
    waitingHeld_ -= held;
    // Those behind must not wait for a turn nobody takes.
    if (grows)
        growing_.erase(ticket);
    else if (serving_ == ticket)
        ServeNext();
    else
        abandoned_.insert(ticket);
    if (given) {
        used_ += more;
        age = ticket;
    }
    changed_.notify_all();
    return given;
}

MemoryBudget::Share::Share(MemoryBudget& budget, std::size_t bytes, const std::function<bool()>* stopped,
                           const std::function<bool()>* urgent, std::size_t most)
{
    refused_ = !Grow(budget, bytes, stopped, urgent, most);
}

MemoryBudget::Share MemoryBudget::Share::Refusal()
{
    Share share;
    share.refused_ = true;
    return share;
}

bool MemoryBudget::Share::Grow(MemoryBudget& budget, std::size_t bytes, const std::function<bool()>* stopped,
                               const std::function<bool()>* urgent, std::size_t most)
{
    if (budget_ && budget_ != &budget)
        Release();
    if (bytes <= bytes_)
        return true;
    std::unique_lock<std::mutex> lock(budget.mutex_);
    if (!budget.WaitFor(lock, bytes - bytes_, bytes_, stopped, urgent, age_, most))
        return false;
    budget_ = &budget;
    bytes_ = bytes;
    return true;
}

void MemoryBudget::Share::ShrinkTo(std::size_t bytes)
{
    if (!budget_ || bytes >= bytes_)
        return;
    {
        std::lock_guard<std::mutex> lock(budget_->mutex_);
        budget_->used_ -= bytes_ - bytes;
    }
    budget_->changed_.notify_all();
    bytes_ = bytes;
    if (bytes == 0)
        budget_ = nullptr;
}

MemoryBudget::Share::~Share()
{
    Release();
}

MemoryBudget::Share::Share(Share&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      refused_(std::exchange(other.refused_, false)),
      age_(std::exchange(other.age_, 0))
{
}

MemoryBudget::Share& MemoryBudget::Share::operator=(Share&& other) noexcept
{
    if (this != &other) {
        Release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        refused_ = std::exchange(other.refused_, false);
        age_ = std::exchange(other.age_, 0);
    }
    return *this;
}

void MemoryBudget::Share::Release()
{
    ShrinkTo(0);
}

void MemoryBudget::WakeWaiters()
{
    {
        // Taken so that a waiter between its question and its wait is not missed.
        std::lock_guard<std::mutex> lock(mutex_);
    }
    changed_.notify_all();
}

std::size_t MemoryBudget::ReservedBytes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return used_;
}

std::size_t MemoryBudget::WaitingShares()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}
