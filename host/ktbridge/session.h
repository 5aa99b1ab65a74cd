// One page's session: its token and origin, the objects it holds by handle, the
// events it listens to, the calls in progress and the controls it shows.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/dispatch.h"
#include "host/hostcore/automation.h"
#include "httpserver.h"
#include "settings.h"

class QWebSocket;

namespace ktbridge {

class Bridge;
class Surface;

class Session {
public:
    Session(Bridge& bridge, int id, QByteArray token, OriginRule rule);
    ~Session();

    Bridge& bridge() const { return m_bridge; }
    int id() const { return m_id; }
    const QByteArray& token() const { return m_token; }
    const OriginRule& rule() const { return m_rule; }

    /// The object of a handle; "object required" (424) for one the session lacks.
    kt::Ref<kt::Dispatch> object(int handle) const;
    /// A new handle for `object`; {"$obj": handle, "t": type index, "c": callable},
    /// with "n" (the type's name) and "m" ({lower-case name: [Name, "p" | "m"]}) the
    /// first time the session sees the type.
    QJsonObject objectJson(kt::Ref<kt::Dispatch> object);
    int addObject(kt::Ref<kt::Dispatch> object);
    void release(int handle);
    std::size_t objectCount() const { return m_objects.size(); }

    // --- events -----------------------------------------------------------------------
    /// Handle `handle` listens to event `id` of its object (advised on first use).
    void attach(int handle, kt::DispId id);
    /// Returns whether the handle was listening.
    bool detach(int handle, kt::DispId id);
    /// The handles listening to event `id` of `source`, in the order they attached.
    std::vector<int> listeners(kt::Dispatch* source, kt::DispId id) const;

    /// One event the page is running handlers for.
    struct Wait {
        int id = 0;
        bool done = false;
        bool failed = false;
        QJsonObject refs;
    };
    std::vector<Wait*> waits;
    int nextEvent = 1;

    /// The answers of the calls in progress, innermost last. An event sent as the
    /// answer of the innermost call empties its slot; the page's answer to the event
    /// fills it again.
    std::vector<Responder> channels;

    // --- the page's push channel and its controls ---------------------------------------
    QPointer<QWebSocket> socket;
    qint64 inputDone = 0;   // the last input message handled
    std::vector<QJsonObject> pendingInput;
    int awaitingInput = 0;  // calls of this page waiting for its input to arrive
    std::map<int, std::unique_ptr<Surface>> surfaces;
    int nextSurface = 1;

    /// Every control is drawn again at the next frame (a call may have changed it).
    void dirtySurfaces();

    bool ended = false;
    QElapsedTimer lastUse;

    /// Releases everything: events first, then the controls with their windows,
    /// then the objects.
    void clear();

private:
    struct Advised {
        kt::Ref<kt::Dispatch> source;
        kt::Ref<kt::Dispatch> sink;
        std::uint32_t cookie = 0;
        std::map<kt::DispId, std::vector<int>> handles;
    };

    Bridge& m_bridge;
    int m_id;
    QByteArray m_token;
    OriginRule m_rule;
    std::map<int, kt::Ref<kt::Dispatch>> m_objects;
    int m_nextObject = 1;
    std::unordered_map<const kt::TypeInfo*, int> m_types;
    kt::hostcore::AccessTable m_access;
    std::map<kt::Dispatch*, Advised> m_advised;
};

}  // namespace ktbridge
