/*
 * Lines lie in one string, each ended by a line feed, so an added text that contains line feeds
 * comes out of Get as several lines.
 */
#include "acquisition/TextQueue.h"

BOOL CTextQueue::Add(const std::string& text) {
  std::unique_lock lock(m_Lock, kLockWait);
  if (!lock.owns_lock()) return FALSE;
  m_Text += text;
  m_Text += '\n';
  return TRUE;
}

BOOL CTextQueue::Get(std::string& out) {
  std::unique_lock lock(m_Lock, kLockWait);
  if (!lock.owns_lock() || m_Text.empty()) return FALSE;
  const size_t end = m_Text.find('\n');
  if (end == std::string::npos) {
    out = std::move(m_Text);
    m_Text.clear();
  } else {
    out = m_Text.substr(0, end);
    m_Text.erase(0, end + 1);
  }
  return TRUE;
}
