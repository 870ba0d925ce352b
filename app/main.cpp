#include <QApplication>

#include "system/stop_signals.h"
#include "ui/Unit1.h"

int main(int argc, char *argv[])
{
    // A file-size limit must reach the program as a failed write ("Disk full"), not end it.
    kovirda::IgnoreFileSizeLimit();

    QApplication application(argc, argv);
    Unit1::TForm1 form;
    Unit1::Form1 = &form;
    form.show();
    return QApplication::exec();
}
