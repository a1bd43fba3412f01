// An exception that an event handler lets out stops at the application object: the program goes
// on, and the user is told once.
#include "application.h"
#include "message_box.h"

#include <QtTest>
#include <new>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Throws from its event handler, as a widget whose painting ran out of memory would.
class Throwing : public QObject {
public:
    QString kind;
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (kind == u"bad_alloc")
            throw std::bad_alloc();
        throw std::runtime_error("no random device");
    }
};

} // namespace

class tst_Application : public QObject {
    Q_OBJECT
private slots:
    void exceptionStopsAtTheApplication_data();
    void exceptionStopsAtTheApplication();
};

void tst_Application::exceptionStopsAtTheApplication_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("memory ran out")
        << u"bad_alloc"_s << u"There was not enough memory to finish what was asked."_s;
    QTest::newRow("another exception")
        << u"runtime_error"_s << u"Something went wrong: no random device."_s;
}

void tst_Application::exceptionStopsAtTheApplication() {
    QFETCH(QString, kind);
    QFETCH(QString, told);
    QStringList messages;
    forms::setMessageSink([&](const QString& prompt) { messages << prompt; });
    Throwing receiver;
    receiver.kind = kind;
    for (int i = 0; i < 3; ++i) {
        QEvent event(QEvent::User);
        QVERIFY(!QCoreApplication::sendEvent(&receiver, &event));
    }
    QCOMPARE(messages, QStringList()); // not from inside the handler
    QCoreApplication::processEvents();
    QCOMPARE(messages,
             QStringList{told + u" The text shown is kept; save it if you can."_s}); // once
    QEvent again(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &again);
    QCoreApplication::processEvents();
    QCOMPARE(messages.size(), 2); // told again once the first was read
    forms::setMessageSink({});
}

int main(int argc, char* argv[]) {
    forms::Application application(argc, argv);
    tst_Application test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
