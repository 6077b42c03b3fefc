// The library's observer list: a subject publishes (subject handle, message)
// pairs to every connected observer, groups in ascending number and, within
// a group, in connection order. Notifications of one observable never
// overlap; an observer may notify the same observable again from its own
// thread, and may connect or disconnect from inside a notification.
#pragma once

#include <functional>
#include <memory>

#include <boost/signals2/signal.hpp>

#include "core/KuCriticalSection.h"

template <typename P, typename M>
class KuObservable
{
public:
    using Observer = std::function<void(P, M)>;
    using Signal = boost::signals2::signal<void(P, M), boost::signals2::optional_last_value<void>, int, std::less<int>,
                                           std::function<void(P, M)>,
                                           std::function<void(const boost::signals2::connection&, P, M)>,
                                           boost::signals2::mutex>;
    // Owns its connection: it ends when the last copy is released.
    using Connection = std::shared_ptr<boost::signals2::scoped_connection>;

    KuObservable() : m_lock("KuObservable") {}
    KuObservable(const KuObservable&) = delete;
    KuObservable& operator=(const KuObservable&) = delete;
    virtual ~KuObservable() { m_signal.disconnect_all_slots(); }

    virtual Connection Connect(Observer observer, int group)
    {
        return std::make_shared<boost::signals2::scoped_connection>(
            m_signal.connect(group, std::move(observer), boost::signals2::at_back));
    }

    // Ends the connection and empties the caller's handle; an empty handle
    // is left as it is.
    virtual void Disconnect(Connection& connection)
    {
        if (connection)
            connection->disconnect();
        connection.reset();
    }

    virtual void DisconnectAll() { m_signal.disconnect_all_slots(); }

    virtual void Notify(P subject, M message)
    {
        KuCriticalSectionLock hold(m_lock);
        m_signal(subject, message);
    }

    virtual bool HasObservers() const { return !m_signal.empty(); }

private:
    Signal m_signal;
    KuCriticalSection m_lock;
};
