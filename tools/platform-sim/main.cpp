// taliro-platform-sim: serves the demo workspace on 127.0.0.1 for the desktop client.
// The first line on stdout is "listening on http://127.0.0.1:<port>", the second
// "ai gateway on http://127.0.0.1:<port>" (the demo AI gateway's listener).

#include "demo_ai_gateway.h"
#include "demo_workspace.h"
#include "platform_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#ifndef TALIRO_SIM_DEMO_DIR
// Used when the build does not define the folder. A relative path, so it is looked up from the
// directory the program is started in.
#define TALIRO_SIM_DEMO_DIR "demo"
#endif

// Exits with 2 for a bad option value and 1 when the workspace cannot be loaded or the port cannot
// be opened; otherwise the event loop's code is returned. The simulator is fully configured before
// its address is printed, so whoever waits for that line meets the final settings.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("taliro-platform-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves a demo Taliro workspace on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: a free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption demoDirOption(
        QStringLiteral("demo-dir"),
        QStringLiteral("Folder with bootstrap.json, accounts.json and files.json."),
        QStringLiteral("DIR"), QStringLiteral(TALIRO_SIM_DEMO_DIR));
    const QCommandLineOption documentOption(
        QStringLiteral("document"),
        QStringLiteral("Serve this bootstrap document instead of the demo one."),
        QStringLiteral("FILE"));
    const QCommandLineOption passwordFileOption(
        QStringLiteral("password-file"),
        QStringLiteral("File whose first line is the password of \"admin\"."),
        QStringLiteral("FILE"));
    const QCommandLineOption intervalOption(
        QStringLiteral("event-interval-ms"),
        QStringLiteral("Milliseconds between demo changes on the event stream "
                       "(0: none)."),
        QStringLiteral("MS"), QStringLiteral("20000"));
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"),
        QStringLiteral("Log every request (method, path, status) on stderr."));
    const QCommandLineOption recordingNotReadyOption(
        QStringLiteral("recording-not-ready"),
        QStringLiteral("Answer as a server without cloud recording configured."));
    const QCommandLineOption aiEnterpriseAdminOption(
        QStringLiteral("ai-enterprise-admin"),
        QStringLiteral("The AI management dialog as the enterprise's administrator instead of the "
                       "platform operator."));
    parser.addOptions({portOption, demoDirOption, documentOption, passwordFileOption,
                       intervalOption, verboseOption, recordingNotReadyOption,
                       aiEnterpriseAdminOption});
    // Handles --help and unknown options itself by ending the process, so the code below sees only
    // options that are declared above.
    parser.process(app);

    QTextStream err(stderr);
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The range is checked before the value is narrowed to 16 bits: 65536 would otherwise become 0
    // and silently mean "a free port". Text that is no unsigned number, such as "-1", fails
    // through `ok`.
    if (!ok || port > 65535) {
        err << "taliro-platform-sim: --port needs a number from 0 to 65535\n";
        return 2;
    }
    const int interval = parser.value(intervalOption).toInt(&ok);
    if (!ok || interval < 0) {
        err << "taliro-platform-sim: --event-interval-ms needs a number of 0 or more\n";
        return 2;
    }

    taliro::platformsim::DemoWorkspace workspace;
    QString error;
    const taliro::platformsim::DemoWorkspaceSources sources{parser.value(demoDirOption),
                                                            parser.value(documentOption),
                                                            parser.value(passwordFileOption)};
    if (!taliro::platformsim::loadDemoWorkspace(sources, &workspace, &error)) {
        err << "taliro-platform-sim: " << error << '\n';
        return 1;
    }

    // The workspace is moved into the simulator and must not be used after this line.
    taliro::platformsim::PlatformSimulator simulator(std::move(workspace),
                                                     static_cast<quint16>(port));
    // The requested port may be 0, but the port reported back is the one really in use, so 0 here
    // means that nothing is listening.
    if (simulator.port() == 0) {
        err << "taliro-platform-sim: cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    simulator.setVerbose(parser.isSet(verboseOption));
    simulator.setEventInterval(interval);
    simulator.setRecordingReady(!parser.isSet(recordingNotReadyOption));
    // Without the option the gateway's own default role stays in place.
    if (parser.isSet(aiEnterpriseAdminOption))
        simulator.aiGateway().setAdminRole(
            taliro::platformsim::AiAdminDemoRole::enterpriseAdministrator);

    std::printf("listening on %s\n", simulator.baseUrl().toUtf8().constData());
    std::printf("ai gateway on %s\n", simulator.aiGateway().baseUrl().toUtf8().constData());
    // Output to a pipe is buffered in blocks, and exec() does not return while the simulator runs.
    // Without the flush a parent process waiting for the addresses would not see them.
    std::fflush(stdout);
    return app.exec();
}
