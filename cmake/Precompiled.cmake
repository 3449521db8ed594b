# Precompiled headers: the outside headers nearly every file includes (Qt, QCoro, Boost.JSON, the
# standard library), compiled once per library, and once for all tests. None of the program's
# own headers is here, so a change to them rebuilds no header.
option(VORLANE_PCH "Precompile the outside headers" ON)

set(VORLANE_PCH_CORE
  <algorithm> <chrono> <functional> <memory> <optional> <string> <utility> <vector>
  <QByteArray> <QDateTime> <QHash> <QList> <QObject> <QPointer> <QString> <QStringList> <QUrl>
  <QNetworkReply> <boost/json.hpp> <qcoro/qcorotask.h>)
set(VORLANE_PCH_UI ${VORLANE_PCH_CORE}
  <QApplication> <QColor> <QPainter> <QPainterPath> <QWidget> <QEvent> <QMouseEvent>)
set(VORLANE_PCH_TESTS_CORE ${VORLANE_PCH_CORE} <QTest> <QSignalSpy> <httplib.h>)
set(VORLANE_PCH_TESTS ${VORLANE_PCH_UI} <QTest> <QSignalSpy> <httplib.h>)

# vorlane_precompile(<target> CORE|UI|TESTS)
function(vorlane_precompile target set)
  if(VORLANE_PCH)
    target_precompile_headers(${target} PRIVATE ${VORLANE_PCH_${set}})
  endif()
endfunction()

# vorlane_reuse_precompiled(<target> <from>): the same flags as <from>, so its header serves.
function(vorlane_reuse_precompiled target from)
  if(VORLANE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# vorlane_skip_precompiled_moc(<target>): a target whose moc output is included by its own
# sources (a test, a benchmark) compiles an empty moc file; loading the header costs more than the
# file, so it goes without.
function(vorlane_skip_precompiled_moc target)
  if(VORLANE_PCH)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
      TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
