#include "app/CHelloWorldApp.h"

#include "mainwindow/CHelloWorldDlg.h"
#include "platform/InstalledProgram.h"
#include "platform/MessageBoxService.h"
#include "platform/Shell.h"
#include "platform/SingleInstanceLock.h"
#include "platform/TerminationSignals.h"
#include "ui/SkinPictures.h"

CHelloWorldApp::CHelloWorldApp(int& argc, char** argv) : m_app(argc, argv) {}

CHelloWorldApp::~CHelloWorldApp() = default;

int CHelloWorldApp::Run()
{
    InitInstance();
    return ExitInstance();
}

bool CHelloWorldApp::InitInstance()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Marrowick"));
    // The desktop matches the windows to the installed desktop entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(InstalledProgram::desktopId());
    // A request to end the program that arrives before the window runs is taken up by it.
    m_terminationSignals = std::make_unique<TerminationSignals>();

    // A second copy ends here, silently: no window, no message, the first copy left alone.
    m_instanceLock = std::make_unique<SingleInstanceLock>();
    if (m_instanceLock->acquire() == SingleInstanceLock::Result::HeldByAnotherCopy)
        return false;

    // Where the program runs from is asked once now, while its file is surely in place: Qt keeps
    // the answer, so a package upgrade that replaces the file later still leaves the program
    // knowing what the start-with-the-session entry should start.
    QCoreApplication::applicationFilePath();
    QApplication::setWindowIcon(SkinPictures::programIcon());
    MessageBoxService::install(&m_messageBoxes);
    Shell::install(&m_shell);

    CHelloWorldDlg dialog;
    m_pMainWnd = &dialog;
    QObject::connect(m_terminationSignals.get(), &TerminationSignals::terminationRequested, &dialog,
                     &CHelloWorldDlg::EndOnRequest);
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return false;
}

int CHelloWorldApp::ExitInstance()
{
    Shell::install(nullptr);
    MessageBoxService::install(nullptr);
    m_instanceLock.reset();
    m_terminationSignals.reset();
    return 0;
}
