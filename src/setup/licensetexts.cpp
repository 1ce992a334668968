// The licences shown when a product ships no licence file of its own, in
// the Windows code page of the dialogs (Windows-1252).
#include "pages.h"

namespace SETUP {

const char* const LICENSE_ENGLISH =
    "LICENSE AGREEMENT FOR $PROGRAM\n"
    "\n"
    "Please read this agreement carefully before you install $PROGRAM. By installing or using the software "
    "you accept the terms below. If you do not accept them, cancel the installation now.\n"
    "\n"
    "1. Grant. You may install and use $PROGRAM on the computers of your organisation for its own purposes.\n"
    "\n"
    "2. Restrictions. You may not rent, lease or sell the software, nor reverse engineer, decompile or "
    "disassemble it except where the law expressly permits it.\n"
    "\n"
    "3. Ownership. The software is licensed, not sold. All rights not expressly granted are reserved by "
    "its maker.\n"
    "\n"
    "4. No warranty. The software is provided \"as is\", without warranty of any kind, to the extent the "
    "law permits.\n"
    "\n"
    "5. Limitation of liability. In no event shall the maker be liable for any damages arising from the use "
    "of, or the inability to use, the software, to the extent the law permits.\n"
    "\n"
    "6. Termination. This licence ends automatically if you fail to comply with its terms; you must then "
    "remove the software from your computers.\n";

const char* const LICENSE_GERMAN =
    "LIZENZVERTRAG F\334R $PROGRAM\n"
    "\n"
    "Bitte lesen Sie diesen Vertrag sorgf\344ltig, bevor Sie $PROGRAM installieren. Mit der Installation oder "
    "Nutzung der Software erkennen Sie die folgenden Bedingungen an. Wenn Sie nicht einverstanden sind, "
    "brechen Sie die Installation jetzt ab.\n"
    "\n"
    "1. Nutzungsrecht. Sie d\374rfen $PROGRAM auf den Rechnern Ihrer Organisation f\374r deren eigene Zwecke "
    "installieren und nutzen.\n"
    "\n"
    "2. Einschr\344nkungen. Sie d\374rfen die Software weder vermieten, verleihen noch verkaufen und sie nicht "
    "zur\374ckentwickeln, dekompilieren oder disassemblieren, soweit das Gesetz es nicht ausdr\374cklich erlaubt.\n"
    "\n"
    "3. Eigentum. Die Software wird lizenziert, nicht verkauft. Alle nicht ausdr\374cklich gew\344hrten Rechte "
    "bleiben dem Hersteller vorbehalten.\n"
    "\n"
    "4. Gew\344hrleistung. Die Software wird, soweit gesetzlich zul\344ssig, ohne jede Gew\344hrleistung "
    "\374berlassen.\n"
    "\n"
    "5. Haftung. Der Hersteller haftet, soweit gesetzlich zul\344ssig, nicht f\374r Sch\344den aus der Nutzung oder "
    "der Unm\366glichkeit der Nutzung der Software.\n"
    "\n"
    "6. Beendigung. Diese Lizenz endet von selbst, wenn Sie ihre Bedingungen verletzen; Sie m\374ssen die "
    "Software dann von Ihren Rechnern entfernen.\n";

}  // namespace SETUP
