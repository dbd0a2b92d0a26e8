#include "engine/devices/MemoryBudget.h"

#include <utility>

void MemoryBudget::ServeNext()
{
    // The next ticket's turn, past those whose holders gave up waiting.
    ++serving_;
    while (abandoned_.erase(serving_) > 0)
        ++serving_;
}

MemoryBudget::Share::Share(MemoryBudget& budget, std::size_t bytes, const std::function<bool()>* stopped)
{
    if (bytes == 0)
        return;
    const auto asked = [stopped] { return stopped && *stopped && (*stopped)(); };
    std::unique_lock<std::mutex> lock(budget.mutex_);
    const std::uint64_t ticket = budget.nextTicket_++;
    ++budget.waiting_;
    bool given = false;
    budget.changed_.wait(lock, [&] {
        given = budget.serving_ == ticket && (budget.used_ == 0 || budget.used_ + bytes <= budget.bytes_);
        return given || asked();
    });
    --budget.waiting_;
    if (!given) {
        // Those behind must not wait for a turn nobody takes.
        refused_ = true;
        if (budget.serving_ == ticket)
            budget.ServeNext();
        else
            budget.abandoned_.insert(ticket);
    } else {
        budget.ServeNext();
        budget.used_ += bytes;
        budget_ = &budget;
        bytes_ = bytes;
    }
    budget.changed_.notify_all();
}

MemoryBudget::Share::~Share()
{
    Release();
}

MemoryBudget::Share::Share(Share&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      refused_(std::exchange(other.refused_, false))
{
}

MemoryBudget::Share& MemoryBudget::Share::operator=(Share&& other) noexcept
{
    if (this != &other) {
        Release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        refused_ = std::exchange(other.refused_, false);
    }
    return *this;
}

void MemoryBudget::Share::Release()
{
    if (!budget_)
        return;
    {
        std::lock_guard<std::mutex> lock(budget_->mutex_);
        budget_->used_ -= bytes_;
    }
    budget_->changed_.notify_all();
    budget_ = nullptr;
    bytes_ = 0;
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
