#pragma once

#include <QString>

namespace sorvane {

// `relative_path` under the resource directory: the resources built into the program when it
// has them, so the icon is found wherever Sorvane starts from; otherwise the absolute current
// working directory.
QString resource_path(const QString& relative_path);

}  // namespace sorvane
