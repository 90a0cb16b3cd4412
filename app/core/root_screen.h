#pragma once

#include <QWidget>

namespace core {

// The root of every route for the life of the process.
class MyApp : public QWidget {
  Q_OBJECT
 public:
  explicit MyApp(QWidget* parent = nullptr);
};

}  // namespace core
