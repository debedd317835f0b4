// The look the program sets up as it starts, put on and taken off again around a test.
#include "tests/support/program_look.h"

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>

ProgramLook::ProgramLook()
    : m_previousStyle(QApplication::style()->name()), m_previousSheet(qApp->styleSheet())
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The file the program's resources are made from, so that programs without them can use it.
    QFile sheet(QStringLiteral(DECKMENDER_SOURCE_DIR "/resources/style/deckmender.qss"));
    m_loaded = sheet.open(QIODevice::ReadOnly);
    if (m_loaded)
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

ProgramLook::~ProgramLook()
{
    qApp->setStyleSheet(m_previousSheet);
    QApplication::setStyle(QStyleFactory::create(m_previousStyle));
}
