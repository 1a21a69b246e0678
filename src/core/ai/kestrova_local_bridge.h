#pragma once

// The local bridge of the agent platform: a Python web service in the folder
// "integration-lab/kestrova_bridge" beside the application, which performs the token exchange
// when the enterprise names no exchange path on the platform server.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

namespace taliro {

struct KestrovaBridgeTimings
{
    std::chrono::milliseconds probeTimeout{800};
    std::chrono::milliseconds probeInterval{350};
    int probeAttempts = 30;
};

class KestrovaLocalBridge
{
public:
    // Makes sure a bridge answers on `url` + "/health": when it does not, starts it (one start
    // for the whole process, whoever asks; every caller waits for the same start). A bridge
    // that became healthy keeps running after the client ends, and the start stays completed
    // for the rest of the run. Fails with a KestrovaConnectionException.
    static QCoro::Task<void> ensure(QUrl url, KestrovaBridgeTimings timings = {});

    // Where a bridge is looked for: the folder of the executable and its ancestors up to the
    // sixth. The working directory is never searched (an "app.py" planted where the client is
    // started must not run).
    static QStringList candidateFolders();
    // The first candidate's "integration-lab/kestrova_bridge" that holds "app.py"; empty when none.
    static QString bridgeFolder();
    // KESTROVA_CONFIG_PATH when it names an existing file, else ~/.config/Kestrova/local.yaml
    // when that exists; empty when neither does.
    static QString configFile();

    // The process id of the last bridge this process started (0 when none), so tests can stop it.
    static qint64 lastStartedProcessId();
    // Forgets the completed or failed start (tests only).
    static void resetForTests();
};

}  // namespace taliro
