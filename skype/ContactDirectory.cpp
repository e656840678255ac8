/*
 * Keeps the contacts in a vector searched from the front by exact handle. Every public method
 * takes m_mutex for its whole run; indexOf and fullNameOfLocked take no lock and must only be
 * called while it is held, since std::mutex cannot be locked twice by one thread. Strings going in
 * and out pass through ownCopy.
 */
#include "skype/ContactDirectory.h"

#include <QStringList>

namespace {
// A copy with its own characters: nothing the directory holds is shared with its callers, who
// may be on other threads.
QString ownCopy(const QString& text)
{
    return QString(text.constData(), text.size());
}
} // namespace

void ContactDirectory::AddContact(const QString& handle)
{
    std::lock_guard lock(m_mutex);
    // A handle already listed is left as it is, with its name.
    if (indexOf(handle) == m_entries.size())
        m_entries.push_back({ownCopy(handle), QString()});
}

QString ContactDirectory::FullNameOf(const QString& handle) const
{
    std::lock_guard lock(m_mutex);
    return ownCopy(fullNameOfLocked(handle));
}

int ContactDirectory::SetFullName(const QString& handle, const QString& name)
{
    std::lock_guard lock(m_mutex);
    const std::size_t index = indexOf(handle);
    if (index == m_entries.size()) {
        m_entries.push_back({ownCopy(handle), ownCopy(name)});
        // A new entry goes at the end, yet -1 is returned so callers can tell an addition from a
        // rename.
        return -1;
    }
    m_entries[index].fullName = ownCopy(name);
    return static_cast<int>(index);
}

bool ContactDirectory::RemoveContact(const QString& handle)
{
    std::lock_guard lock(m_mutex);
    const std::size_t index = indexOf(handle);
    if (index == m_entries.size())
        return false;
    // Entries after the removed one move up by one, so positions SetFullName returned before no
    // longer hold.
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

QString ContactDirectory::DisplayNamesFor(const QString& handles) const
{
    std::lock_guard lock(m_mutex);
    QStringList names;
    // Pieces are not trimmed: "alice, bob" looks up " bob". With alice named "Alice A",
    // "alice,,bob" gives "Alice A | bob".
    const QStringList list = handles.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& handle : list) {
        const QString name = fullNameOfLocked(handle);
        names.append(name.isEmpty() ? handle : name);
    }
    return names.join(QStringLiteral(" | "));
}

int ContactDirectory::size() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_entries.size());
}

std::size_t ContactDirectory::indexOf(const QString& handle) const
{
    std::size_t index = 0;
    // Linear scan, stopping at the first match; with no match the index ends at the entry count.
    while (index < m_entries.size() && m_entries[index].handle != handle)
        ++index;
    return index;
}

QString ContactDirectory::fullNameOfLocked(const QString& handle) const
{
    const std::size_t index = indexOf(handle);
    return index < m_entries.size() ? m_entries[index].fullName : QString();
}

std::vector<ContactDirectory::Contact> ContactDirectory::Contacts() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Contact> contacts;
    contacts.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        contacts.push_back({ownCopy(entry.handle), ownCopy(entry.fullName)});
    return contacts;
}
