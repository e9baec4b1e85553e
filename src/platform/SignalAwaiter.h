#pragma once

#include "platform/EventLoopCheck.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace SignalAwaiterDetail {

// Qt marks signals that only the class itself may emit with a last parameter of the private type
// QPrivateSignal. Its name is found through the type's own injected name, so this works although
// the type is private.
template <typename T, typename = void> inline constexpr bool isPrivateTag = false;
template <typename T>
inline constexpr bool isPrivateTag<T, std::enable_if_t<std::is_class_v<class T::QPrivateSignal>>> = true;

template <typename Tuple, std::size_t... I>
std::tuple<std::tuple_element_t<I, Tuple>...> firstOf(std::index_sequence<I...>);

template <typename Tuple> constexpr bool endsInPrivateTag()
{
    constexpr std::size_t count = std::tuple_size_v<Tuple>;
    if constexpr (count == 0)
        return false;
    else
        return isPrivateTag<std::tuple_element_t<count - 1, Tuple>>;
}

template <typename Signal> struct SignalTraits;
template <typename Class, typename... Args> struct SignalTraits<void (Class::*)(Args...)> {
    using Sender = Class;
    using All = std::tuple<std::remove_cvref_t<Args>...>;
    // The arguments a receiver sees: everything but a trailing private tag.
    using Arguments = decltype(firstOf<All>(
        std::make_index_sequence<std::tuple_size_v<All> - (endsInPrivateTag<All>() ? 1 : 0)>()));
};

// What the wait gives back for these arguments: nothing (an empty tuple), the one value, or a tuple.
template <typename Tuple> struct ValueOf {
    using Type = Tuple;
};
template <typename One> struct ValueOf<std::tuple<One>> {
    using Type = One;
};

template <typename Value> struct Wait : std::enable_shared_from_this<Wait<Value>> {
    std::unique_ptr<QObject> context; // lives on the waiting thread: receiver of everything below
    std::unique_ptr<QTimer> timer;
    QMetaObject::Connection signal;
    QMetaObject::Connection destroyed;
    std::coroutine_handle<> caller;
    bool suspended = false;
    bool decided = false;
    bool abandoned = false; // the awaiter went away with its coroutine
    std::optional<Value> value;

    // The one place that ends the wait. The first outcome wins; later ones find it decided and the
    // connections already cut, so a signal emitted twice before the resume touches nothing.
    void finish(std::optional<Value> outcome)
    {
        if (decided)
            return;
        decided = true;
        QObject::disconnect(signal);
        QObject::disconnect(destroyed);
        if (timer)
            timer->stop();
        value = std::move(outcome);
        if (suspended)
            resumeLater();
    }

    // Resumes from the waiting thread's event loop, never from inside an emission. The queued call
    // holds the wait, so its context outlives the call even when the resumed coroutine drops the
    // awaiter.
    void resumeLater()
    {
        auto self = this->shared_from_this();
        QMetaObject::invokeMethod(
            context.get(),
            [self] {
                if (!self->abandoned)
                    self->caller.resume();
            },
            Qt::QueuedConnection);
    }
};

template <typename Value, typename Tuple> struct Slot;
template <typename Value, typename... Args> struct Slot<Value, std::tuple<Args...>> {
    static auto make(std::weak_ptr<Wait<Value>> weak)
    {
        return [weak](const Args&... args) {
            if (auto wait = weak.lock())
                wait->finish(Value(args...));
        };
    }
};

// What the awaiter and its copies hold. When the last of them goes while the wait still runs (its
// coroutine was destroyed), the wait is cut off: nothing can resume that coroutine any more.
template <typename Value> struct Owner {
    std::shared_ptr<Wait<Value>> wait;

    ~Owner()
    {
        if (!wait)
            return; // the wait itself could not be made
        wait->abandoned = true;
        QObject::disconnect(wait->signal);
        QObject::disconnect(wait->destroyed);
        if (wait->timer)
            wait->timer->stop();
    }
};

} // namespace SignalAwaiterDetail

// Waits for the next emission of one signal of one object, in a coroutine:
//
//     SignalAwaiter changed(process, &QProcess::stateChanged);
//     const std::optional<QProcess::ProcessState> state = co_await changed;
//
// The wait begins when the awaiter is made, so an emission between making it and co_await counts.
// It ends exactly once, with whatever comes first: the signal (its arguments: one value, a tuple of
// several, an empty tuple for none), the time limit, or the end of the sender (both: nullopt).
// Whichever comes first alone decides; the caller is resumed later from its own thread's event
// loop, never from inside the emission, and nothing of the wait is touched by a second emission.
// A sender on another thread is fine: its emission is delivered to the waiting thread first.
//
// Await it on a thread that runs an event loop (the main thread); elsewhere the program stops
// with a clear message, since nothing could ever resume the caller. Await each awaiter once; its
// copies share its one wait.
template <typename Signal> class SignalAwaiter
{
    using Traits = SignalAwaiterDetail::SignalTraits<Signal>;
    using Arguments = typename Traits::Arguments;

public:
    using Value = typename SignalAwaiterDetail::ValueOf<Arguments>::Type;

    SignalAwaiter(const typename Traits::Sender* sender, Signal signal,
        std::optional<std::chrono::milliseconds> limit = std::nullopt)
        : m_owner(std::make_shared<SignalAwaiterDetail::Owner<Value>>())
    {
        m_owner->wait = std::make_shared<SignalAwaiterDetail::Wait<Value>>();
        auto& wait = *m_owner->wait;
        wait.context = std::make_unique<QObject>();
        if (!sender) {
            wait.decided = true;
            return;
        }
        std::weak_ptr<SignalAwaiterDetail::Wait<Value>> weak = m_owner->wait;
        wait.signal = QObject::connect(
            sender, signal, wait.context.get(), SignalAwaiterDetail::Slot<Value, Arguments>::make(weak));
        wait.destroyed = QObject::connect(sender, &QObject::destroyed, wait.context.get(), [weak] {
            if (auto w = weak.lock())
                w->finish(std::nullopt);
        });
        if (limit) {
            wait.timer = std::make_unique<QTimer>();
            wait.timer->setSingleShot(true);
            QObject::connect(wait.timer.get(), &QTimer::timeout, wait.context.get(), [weak] {
                if (auto w = weak.lock())
                    w->finish(std::nullopt);
            });
            wait.timer->start(*limit);
        }
    }

    // Copies share the one wait: GCC copies an awaiter named in a co_await.
    bool await_ready() const noexcept { return m_owner->wait->decided; }

    void await_suspend(std::coroutine_handle<> caller)
    {
        requireEventLoop("SignalAwaiter");
        m_owner->wait->caller = caller;
        m_owner->wait->suspended = true;
    }

    std::optional<Value> await_resume() { return m_owner->wait->value; }

private:
    std::shared_ptr<SignalAwaiterDetail::Owner<Value>> m_owner;
};

template <typename Sender, typename Signal> SignalAwaiter(Sender*, Signal) -> SignalAwaiter<Signal>;
template <typename Sender, typename Signal, typename Limit>
SignalAwaiter(Sender*, Signal, Limit) -> SignalAwaiter<Signal>;
