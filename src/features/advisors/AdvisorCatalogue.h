#pragma once

#include "core/network/dto/AgentDto.h"
#include "features/advisors/Advisor.h"

#include <QList>
#include <QString>

#include <optional>

namespace vorlane {

// The 17 built-in advisors; an entry's position is its id.
const QList<Advisor>& vorlaneAdvisors();

// The picture of built-in advisor picture number `n`.
QString advisorAsset(int n);

// The advisor for one backend agent at `position` in the backend's list: a known code keeps its
// built-in texts and takes the backend's id; an unknown one shows the backend's name, picture and
// description over the built-in entry at `position` modulo 17.
Advisor remoteAdvisor(const AgentDto& agent, int position);

// The backend's list mapped in its order.
QList<Advisor> remoteAdvisors(const QList<AgentDto>& agents);

// The index of the first advisor whose code equals `code` exactly, or none.
std::optional<int> advisorIndex(const QList<Advisor>& advisors, const QString& code);

}  // namespace vorlane
