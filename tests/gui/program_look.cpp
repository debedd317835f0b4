// The look the program sets up as it starts, put on and taken off again around a test.
#include "program_look.h"

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>

ProgramLook::ProgramLook()
    : m_previousStyle(QApplication::style()->name()), m_previousSheet(qApp->styleSheet())
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFile sheet(QStringLiteral(":/style/deckmender.qss"));
    m_loaded = sheet.open(QIODevice::ReadOnly);
    if (m_loaded)
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

ProgramLook::~ProgramLook()
{
    qApp->setStyleSheet(m_previousSheet);
    QApplication::setStyle(QStyleFactory::create(m_previousStyle));
}
