// Where the connection is, why the last one ended and why a lost one is coming back, as one
// value; the texts the window shows for it are derived here and nowhere else.
#pragma once

#include <QString>

namespace vantrel::app {

struct ConnectionState {
    enum class Phase {
        Stopped,     // no tunnel, and none wanted
        Connecting,  // the user's start is under way
        Connected,
        Reconnecting,  // the tunnel was lost and is being brought back, for as long as it takes
        Stopping,      // the user's stop of a connected tunnel is under way
    };
    // Why the last connection ended; None until one has.
    enum class Ending {
        None,
        UserStop,
        CoreEnded,        // the core ended and could not be started again
        ChannelUnusable,  // a redial was refused: the core is missing or cannot start
        Expired,          // the account heartbeat found the account expired
        Forced,           // the administrator forced a disconnect
    };
    // Why a connection is being brought back.
    enum class Loss {
        None,
        ServerNotAnswering,  // the health check found nothing passing
        CoreEnded,           // the core ended by itself
        CoreKeepsEnding,     // ... five times within two minutes: the attempts wait longer
        NetworkLost,         // the machine has no network
        WakingUp,            // the machine woke from sleep
    };

    Phase phase = Phase::Stopped;
    Ending ending = Ending::None;
    bool recovered = false;  // the current connection was brought back without the user
    Loss loss = Loss::None;  // while reconnecting

    // The tunnel is up, also while the user's stop is under way.
    bool connected() const { return phase == Phase::Connected || phase == Phase::Stopping; }
    bool reconnecting() const { return phase == Phase::Reconnecting; }
    // The user wants protection: the tunnel is up or coming back, so the main action is a stop.
    bool active() const { return connected() || reconnecting(); }
    // A start or a stop of the user's runs; the main button waits for it.
    bool busy() const { return phase == Phase::Connecting || phase == Phase::Stopping; }

    static ConnectionState stopped(Ending why) { return {Phase::Stopped, why}; }

    friend bool operator==(const ConnectionState&, const ConnectionState&) = default;
};

// The home page's service status line.
QString statusText(const ConnectionState& state);
// The home page's secure channel line (while reconnecting: why).
QString channelText(const ConnectionState& state);
// The activity log's line for the end of a connection.
QString endingLogText(ConnectionState::Ending ending);
// Whether an ending is one the user did not ask for, and so is told outside the window.
bool endingChangesProtection(ConnectionState::Ending ending);
// The activity log's line for a loss that starts a reconnection.
QString lossLogText(ConnectionState::Loss loss);
// Told outside the window when a loss has lasted long enough to matter.
QString lossNoticeText();

}  // namespace vantrel::app
