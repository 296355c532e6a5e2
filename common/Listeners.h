#pragma once
// A list of listeners to one event. Each Add answers a subscription that
// removes its listener when it goes, so a listener that dies first is never
// called; the list may also go first (the subscription then does nothing).
// A listener may subscribe or unsubscribe others while the event is raised:
// those added then wait for the next raise, those removed are not called.
// One thread only, as every event of a session is raised on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kalvo {

template <typename... Args>
class Listeners {
    struct Entry {
        std::uint64_t Id;
        std::function<void(Args...)> Call;
    };
    struct Core {
        std::vector<Entry> Entries;
        std::uint64_t NextId = 1;
    };

public:
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept { *this = std::move(other); }
        Subscription& operator=(Subscription&& other) noexcept
        {
            if (this != &other) {
                Cancel();
                core_ = std::move(other.core_);
                id_ = std::exchange(other.id_, 0);
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { Cancel(); }

        // Whether the list it was added to is still there.
        bool Active() const { return id_ != 0 && !core_.expired(); }

        void Cancel()
        {
            if (auto core = core_.lock())
                std::erase_if(core->Entries, [this](const Entry& e) { return e.Id == id_; });
            core_.reset();
            id_ = 0;
        }

    private:
        friend class Listeners;
        Subscription(std::weak_ptr<Core> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}
        std::weak_ptr<Core> core_;
        std::uint64_t id_ = 0;
    };

    Listeners() = default;
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    [[nodiscard]] Subscription Add(std::function<void(Args...)> listener)
    {
        const std::uint64_t id = core_->NextId++;
        core_->Entries.push_back({id, std::move(listener)});
        return Subscription(core_, id);
    }

    // Calls every listener in the order they subscribed.
    void operator()(Args... args) const
    {
        // Ids, not entries: a listener may change the list while it runs.
        std::vector<std::uint64_t> ids;
        ids.reserve(core_->Entries.size());
        for (const Entry& e : core_->Entries)
            ids.push_back(e.Id);
        const std::shared_ptr<Core> keep = core_; // a listener may destroy the list's owner
        for (const std::uint64_t id : ids) {
            for (const Entry& e : keep->Entries) {
                if (e.Id == id) {
                    const auto call = e.Call; // the entry may go while it runs
                    call(args...);
                    break;
                }
            }
        }
    }

    bool Empty() const { return core_->Entries.empty(); }

private:
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

} // namespace kalvo
