// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <variant>

#include <QString>

namespace vesk::workspace {

// Where a print of the selected printer goes. Values of different kinds never compare equal,
// even with equal fields.
struct FileOutputTarget {  // a ".prn" file chosen at print time
    bool operator==(const FileOutputTarget&) const = default;
};

struct QueueOutputTarget {  // the printer's bound system queue, present on this computer
    QString queueName;
    bool operator==(const QueueOutputTarget&) const = default;
};

struct TcpOutputTarget {  // raw TCP endpoint of a custom printer
    QString host;
    int port = 9100;
    bool operator==(const TcpOutputTarget&) const = default;
};

struct UnboundOutputTarget {  // a queue not present here, or no usable printer
    QString queueName;
    bool operator==(const UnboundOutputTarget&) const = default;
};

using WorkspaceOutputTarget =
    std::variant<FileOutputTarget, QueueOutputTarget, TcpOutputTarget, UnboundOutputTarget>;

// The settings category the dock shows; held by the dock only, stored nowhere.
enum class WorkspaceSettingsCategory { layout, white };

}  // namespace vesk::workspace
