#include <app/users/picture_choice.h>

#include <app/ui/text.h>
#include <app/ui/toast.h>

namespace users {

void choosePicture(QWidget* context, PictureSource, std::function<void(const QString&)>) {
  ui::Toast::show(context, ui::translate(QString::fromLatin1(kPictureChoiceUnavailable)), false);
}

}  // namespace users
