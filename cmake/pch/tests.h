// Precompiled for every test, benchmark and tool executable: widgets.h, Qt Test and the
// in-process HTTP server of the fake peers.
#pragma once

#include "widgets.h"

#include <QAbstractHttpServer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
