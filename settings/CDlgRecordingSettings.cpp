/*
 * Builds the "Call Recording" page from the settings object: two groups of choices for automatic
 * or manual recording and for the sides recorded, a group with the recording folder, and a group
 * for the calls of other apps. Each control writes into the profile as it changes, so the dialog's
 * Apply only has to store the profile. The folder reaches sfolder only through Browse, and the
 * call-app list is enabled or disabled together with its check box.
 */
#include "settings/CDlgRecordingSettings.h"

#include "platform/Shell.h"
#include "settings/CGeneralProfile.h"
#include "settings/SelectFolder.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgRecordingSettings::CDlgRecordingSettings(CGeneralProfile& profile, QWidget* parent)
    : COptionsPage(profile, QStringLiteral("Call Recording"), parent)
{
    auto* layout = new QVBoxLayout(this);

    auto* start = new QGroupBox(this);
    // rectype is a flag, so it maps to the choice values 1 and 0 and back: a stored false selects
    // "Manually record calls", and picking "Automatically record calls" gives 1, which stores
    // true.
    addChoices(new QVBoxLayout(start),
               {{AutoRecord, QStringLiteral("Automatically record calls"), 1},
                {ManualRecord, QStringLiteral("Manually record calls"), 0}},
               m_profile.rectype ? 1 : 0, [this](int value) { m_profile.rectype = value != 0; });
    layout->addWidget(start);

    auto* sides = new QGroupBox(this);
    // The third value of each choice is the recside number it stands for: 0 both sides, 1 my side,
    // 2 remote side.
    addChoices(new QVBoxLayout(sides),
               {{BothSides, QStringLiteral("Record both sides"), 0},
                {MySide, QStringLiteral("Only record my side"), 1},
                {RemoteSide, QStringLiteral("Only record remote side"), 2}},
               m_profile.recside);
    layout->addWidget(sides);

    layout->addWidget(createFolderGroup());
    layout->addWidget(createOtherAppsGroup());
    layout->addStretch();
}

QWidget* CDlgRecordingSettings::createFolderGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Recording folder"), this);
    auto* row = new QHBoxLayout(group);

    m_folder = new QLineEdit(group);
    m_folder->setObjectName(controlName(Folder));
    // Read-only, so typing cannot change the path; only Browse does, and it stores it at the same
    // time.
    m_folder->setReadOnly(true);
    showFolder(m_profile.sfolder);
    row->addWidget(m_folder, 1);

    auto* open = new QPushButton(QStringLiteral("Open"), group);
    open->setObjectName(controlName(OpenFolder));
    // Not auto-default, so a focused Open or Browse button does not take Enter away from the
    // dialog's default Apply button.
    open->setAutoDefault(false);
    connect(open, &QPushButton::clicked, this, &CDlgRecordingSettings::onOpenFolder);
    row->addWidget(open);

    auto* browse = new QPushButton(QStringLiteral("Browse"), group);
    browse->setObjectName(controlName(Browse));
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &CDlgRecordingSettings::onBrowse);
    row->addWidget(browse);
    return group;
}

// Calls of other apps are found through the desktop's sound server: an app of the list that plays
// and records at once is in a call.
QWidget* CDlgRecordingSettings::createOtherAppsGroup()
{
    auto* group = new QGroupBox(this);
    auto* column = new QVBoxLayout(group);
    QCheckBox* enable =
        addCheckBox(column, SoundCalls, QStringLiteral("Also record calls of other apps"), m_profile.soundcalls);

    auto* apps = new QPlainTextEdit(group);
    apps->setObjectName(controlName(CallApps));
    apps->setToolTip(QStringLiteral("Call apps, one name a line, as the sound server knows them"));
    apps->setTabChangesFocus(true);
    apps->setPlainText(m_profile.callapps);
    // Four text lines, the frame on both sides and 8 pixels of margin: with a line spacing of 17
    // and a frame of 1 that is 68 + 2 + 8 = 78 pixels.
    apps->setMaximumHeight(apps->fontMetrics().lineSpacing() * 4 + 2 * apps->frameWidth() + 8);
    apps->setEnabled(m_profile.soundcalls);
    // Every edit is stored at once, as typed; lines are neither trimmed nor checked here.
    connect(apps, &QPlainTextEdit::textChanged, this, [this, apps] { m_profile.callapps = apps->toPlainText(); });
    connect(enable, &QCheckBox::toggled, apps, &QWidget::setEnabled);
    column->addWidget(apps);
    return group;
}

void CDlgRecordingSettings::onOpenFolder()
{
    Shell::instance().openFolder(m_folder->text());
}

void CDlgRecordingSettings::onBrowse()
{
    // An empty answer counts as no choice: the field and sfolder keep the folder they had.
    const QString folder = SelectFolder(this, m_folder->text());
    if (folder.isEmpty())
        return;
    showFolder(folder);
    m_profile.sfolder = folder;
}

// A long path shows its beginning; the whole of it is in the tooltip.
void CDlgRecordingSettings::showFolder(const QString& folder)
{
    m_folder->setText(folder);
    m_folder->setToolTip(folder);
    m_folder->setCursorPosition(0);
}
