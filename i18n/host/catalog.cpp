/*
 * Holds every host-produced text in a fixed table with one row per key and one text per language,
 * and answers lookups in one process-wide current language. normalize_language turns a free-form
 * tag into one of the ten language indexes and stores it in an atomic. localize and localize_with
 * read that atomic once per call and scan the table for the key. Tag reading runs in this order:
 * trim Unicode white space, lowercase ASCII, treat '_' as '-', split into subtags, then match the
 * primary subtag. The catalog_* accessors expose rows by position and expect index below
 * catalog_size() and language below kLanguageCount.
 */
#include "i18n/host/catalog.hpp"

#include <algorithm>
#include <atomic>
#include <vector>

#include "host/system/utf.hpp"

namespace velkaro {
namespace {

// One catalogue row, found by key in localize. Its texts are indexed by the same language index
// that choose_language produces and g_current_language holds.
struct Entry {
    // Matched by exact byte comparison. Two rows with the same key would leave the second
    // unreachable, because localize returns on the first match.
    std::string_view key;
    // The array has a fixed size, so a row listing fewer than ten texts gets empty views in its
    // last slots. localize replaces those with the en-US text.
    std::array<std::string_view, kLanguageCount> texts;  // in the order of kLanguageCodes
};

// Order: zh-CN, zh-TW, en-US, ja-JP, ko-KR, de-DE, fr-FR, es-ES, pt-BR, ru-RU.
constexpr Entry kCatalog[] = {
    {"tray.show",
     {"显示窗口", "顯示視窗", "Show window", "ウィンドウを表示", "창 표시", "Fenster anzeigen",
      "Afficher la fenêtre", "Mostrar ventana", "Mostrar janela", "Показать окно"}},
    {"tray.hide",
     {"隐藏到托盘", "隱藏至系統匣", "Hide to tray", "トレイに隠す", "트레이로 숨기기", "In den Infobereich",
      "Masquer", "Ocultar en la bandeja", "Ocultar na bandeja", "Скрыть в трей"}},
    {"tray.quit",
     {"退出", "結束", "Exit", "終了", "종료", "Beenden", "Quitter", "Salir", "Sair", "Выход"}},
    {"tray.tooltip_portable",
     {"Velkaro（便携版）", "Velkaro（可攜版）", "Velkaro (portable)", "Velkaro（ポータブル版）", "Velkaro (포터블)",
      "Velkaro (portabel)", "Velkaro (portable)", "Velkaro (portátil)", "Velkaro (portátil)",
      "Velkaro (портативная версия)"}},
    {"group.common",
     {"常用", "常用", "Favorites", "お気に入り", "즐겨찾기", "Favoriten", "Favoris", "Favoritos", "Favoritos",
      "Избранное"}},
    {"group.ungrouped",
     {"未分组", "未分組", "Ungrouped", "未分類", "미분류", "Ohne Gruppe", "Sans groupe", "Sin grupo", "Sem grupo",
      "Без группы"}},
    {"err.read_config",
     {"读取设置失败：{0}", "讀取設定失敗：{0}", "Failed to read settings: {0}", "設定を読み込めませんでした: {0}",
      "설정을 읽지 못했습니다: {0}", "Einstellungen konnten nicht gelesen werden: {0}",
      "Impossible de lire les paramètres : {0}", "No se pudo leer la configuración: {0}",
      "Falha ao ler as configurações: {0}", "Не удалось прочитать настройки: {0}"}},
    {"err.config_format",
     {"设置文件无效：{0}", "設定檔無效：{0}", "Settings file is invalid: {0}", "設定ファイルが無効です: {0}",
      "설정 파일이 올바르지 않습니다: {0}", "Die Einstellungsdatei ist ungültig: {0}",
      "Le fichier de paramètres n’est pas valide : {0}", "El archivo de configuración no es válido: {0}",
      "O arquivo de configurações é inválido: {0}", "Файл настроек повреждён: {0}"}},
    {"err.save_config",
     {"保存设置失败：{0}", "儲存設定失敗：{0}", "Failed to save settings: {0}", "設定を保存できませんでした: {0}",
      "설정을 저장하지 못했습니다: {0}", "Einstellungen konnten nicht gespeichert werden: {0}",
      "Impossible d’enregistrer les paramètres : {0}", "No se pudo guardar la configuración: {0}",
      "Falha ao salvar as configurações: {0}", "Не удалось сохранить настройки: {0}"}},
    {"err.library_changing",
     {"文件在保存时不断被其他程序更改", "檔案在儲存時不斷被其他程式變更",
      "another program kept changing the file while it was saved",
      "保存中に別のプログラムがファイルを変更し続けました", "저장하는 동안 다른 프로그램이 파일을 계속 변경했습니다",
      "ein anderes Programm hat die Datei beim Speichern immer wieder geändert",
      "un autre programme a modifié le fichier sans cesse pendant l’enregistrement",
      "otro programa siguió cambiando el archivo mientras se guardaba",
      "outro programa continuou alterando o arquivo enquanto era salvo",
      "другая программа постоянно изменяла файл во время сохранения"}},
    {"err.app_data",
     {"无法访问应用数据文件夹：{0}", "無法存取應用程式資料夾：{0}", "Cannot access the app data folder: {0}",
      "アプリのデータフォルダーにアクセスできません: {0}", "앱 데이터 폴더에 접근할 수 없습니다: {0}",
      "Auf den App-Datenordner kann nicht zugegriffen werden: {0}",
      "Impossible d’accéder au dossier de données de l’application : {0}",
      "No se puede acceder a la carpeta de datos de la aplicación: {0}",
      "Não é possível acessar a pasta de dados do aplicativo: {0}",
      "Нет доступа к папке данных приложения: {0}"}},
    {"err.lnk_only",
     {"仅支持 Windows 快捷方式（.lnk）和 Internet 快捷方式（.url）",
      "僅支援 Windows 捷徑（.lnk）和網際網路捷徑（.url）",
      "Only Windows shortcuts (.lnk) and Internet shortcuts (.url) are supported",
      "Windows のショートカット（.lnk）とインターネット ショートカット（.url）のみ対応しています",
      "Windows 바로 가기(.lnk)와 인터넷 바로 가기(.url)만 지원됩니다",
      "Nur Windows-Verknüpfungen (.lnk) und Internetverknüpfungen (.url) werden unterstützt",
      "Seuls les raccourcis Windows (.lnk) et les raccourcis Internet (.url) sont pris en charge",
      "Solo se admiten accesos directos de Windows (.lnk) y de Internet (.url)",
      "Somente atalhos do Windows (.lnk) e atalhos da Internet (.url) são suportados",
      "Поддерживаются только ярлыки Windows (.lnk) и интернет-ярлыки (.url)"}},
    {"err.url_scheme",
     {"出于安全原因，不打开此类地址：{0}", "基於安全考量，不會開啟此類位址：{0}",
      "Addresses of this kind are not opened, for safety: {0}",
      "安全のため、この種類のアドレスは開きません: {0}", "안전을 위해 이 종류의 주소는 열지 않습니다: {0}",
      "Adressen dieser Art werden aus Sicherheitsgründen nicht geöffnet: {0}",
      "Les adresses de ce type ne sont pas ouvertes, par sécurité : {0}",
      "Por seguridad, no se abren direcciones de este tipo: {0}",
      "Por segurança, endereços deste tipo não são abertos: {0}",
      "Адреса такого вида не открываются из соображений безопасности: {0}"}},
    {"err.url_invalid",
     {"这不是有效的网址：{0}", "這不是有效的網址：{0}", "This is not a valid web address: {0}",
      "有効なアドレスではありません: {0}", "올바른 주소가 아닙니다: {0}", "Dies ist keine gültige Adresse: {0}",
      "Ce n’est pas une adresse valide : {0}", "No es una dirección válida: {0}",
      "Este não é um endereço válido: {0}", "Это не действительный адрес: {0}"}},
    {"err.url_no_handler",
     {"此计算机上没有程序可以打开 {0}: 链接", "這部電腦上沒有程式可以開啟 {0}: 連結",
      "No program on this computer opens {0}: links", "このコンピューターには {0}: リンクを開くプログラムがありません",
      "이 컴퓨터에는 {0}: 링크를 여는 프로그램이 없습니다", "Kein Programm auf diesem Computer öffnet {0}:-Links",
      "Aucun programme de cet ordinateur n’ouvre les liens {0}:", "Ningún programa de este equipo abre enlaces {0}:",
      "Nenhum programa deste computador abre links {0}:", "На этом компьютере нет программы для ссылок {0}:"}},
    {"err.delete_path_mismatch",
     {"要删除的路径与导入时记录的快捷方式路径不一致", "要刪除的路徑與匯入時記錄的捷徑路徑不一致",
      "The path to delete does not match the shortcut path recorded at import",
      "削除するパスがインポート時に記録されたショートカットのパスと一致しません",
      "삭제할 경로가 가져올 때 기록된 바로 가기 경로와 일치하지 않습니다",
      "Der zu löschende Pfad stimmt nicht mit dem beim Import gespeicherten Verknüpfungspfad überein",
      "Le chemin à supprimer ne correspond pas au chemin du raccourci enregistré à l’importation",
      "La ruta que se va a eliminar no coincide con la ruta del acceso directo registrada al importar",
      "O caminho a excluir não corresponde ao caminho do atalho registrado na importação",
      "Удаляемый путь не совпадает с путём ярлыка, записанным при импорте"}},
    {"msg.shortcut_gone",
     {"原快捷方式已不存在", "原捷徑已不存在", "The original shortcut no longer exists",
      "元のショートカットはもう存在しません", "원래 바로 가기가 더 이상 존재하지 않습니다",
      "Die ursprüngliche Verknüpfung existiert nicht mehr", "Le raccourci d’origine n’existe plus",
      "El acceso directo original ya no existe", "O atalho original não existe mais",
      "Исходный ярлык больше не существует"}},
    {"err.is_dir",
     {"不能删除文件夹", "無法刪除資料夾", "Folders cannot be deleted", "フォルダーは削除できません",
      "폴더는 삭제할 수 없습니다", "Ordner können nicht gelöscht werden", "Les dossiers ne peuvent pas être supprimés",
      "No se pueden eliminar carpetas", "Pastas não podem ser excluídas", "Папки удалять нельзя"}},
    {"msg.shortcut_deleted",
     {"已删除桌面快捷方式", "已刪除桌面捷徑", "Desktop shortcut deleted", "デスクトップのショートカットを削除しました",
      "바탕 화면 바로 가기를 삭제했습니다", "Desktop-Verknüpfung gelöscht", "Raccourci du bureau supprimé",
      "Acceso directo del escritorio eliminado", "Atalho da área de trabalho excluído",
      "Ярлык на рабочем столе удалён"}},
    {"msg.delete_denied",
     {"权限不足，无法删除快捷方式", "權限不足，無法刪除捷徑", "Permission denied: the shortcut could not be deleted",
      "アクセスが拒否されました: ショートカットを削除できませんでした",
      "권한이 없어 바로 가기를 삭제할 수 없습니다",
      "Zugriff verweigert: Die Verknüpfung konnte nicht gelöscht werden",
      "Accès refusé : le raccourci n’a pas pu être supprimé",
      "Permiso denegado: no se pudo eliminar el acceso directo",
      "Permissão negada: não foi possível excluir o atalho",
      "Отказано в доступе: не удалось удалить ярлык"}},
    {"msg.delete_failed",
     {"删除失败，请稍后手动删除：{0}", "刪除失敗，請稍後手動刪除：{0}",
      "Could not delete it; please delete it manually later: {0}",
      "削除できませんでした。後で手動で削除してください: {0}",
      "삭제하지 못했습니다. 나중에 직접 삭제하세요: {0}",
      "Löschen nicht möglich; bitte später manuell löschen: {0}",
      "Suppression impossible ; supprimez-le manuellement plus tard : {0}",
      "No se pudo eliminar; elimínelo manualmente más tarde: {0}",
      "Não foi possível excluir; exclua manualmente mais tarde: {0}",
      "Не удалось удалить; удалите ярлык вручную позже: {0}"}},
    {"err.record_missing",
     {"未找到快捷方式条目", "找不到捷徑項目", "Shortcut entry not found", "ショートカットの項目が見つかりません",
      "바로 가기 항목을 찾을 수 없습니다", "Verknüpfungseintrag nicht gefunden", "Entrée de raccourci introuvable",
      "No se encontró la entrada del acceso directo", "Entrada de atalho não encontrada",
      "Запись ярлыка не найдена"}},
    {"err.window_missing",
     {"未找到主窗口", "找不到主視窗", "Main window not found", "メインウィンドウが見つかりません",
      "기본 창을 찾을 수 없습니다", "Hauptfenster nicht gefunden", "Fenêtre principale introuvable",
      "No se encontró la ventana principal", "Janela principal não encontrada", "Главное окно не найдено"}},
    {"err.window_op",
     {"窗口操作失败：{0}", "視窗操作失敗：{0}", "Window operation failed: {0}", "ウィンドウ操作に失敗しました: {0}",
      "창 작업에 실패했습니다: {0}", "Fenstervorgang fehlgeschlagen: {0}", "Échec de l’opération sur la fenêtre : {0}",
      "Error en la operación de la ventana: {0}", "Falha na operação da janela: {0}",
      "Ошибка операции с окном: {0}"}},
    {"err.path_nul",
     {"路径或参数中含有 NUL 字符，无法使用", "路徑或參數中含有 NUL 字元，無法使用",
      "A path or argument contains a NUL character and cannot be used",
      "パスまたは引数に NUL 文字が含まれているため使用できません", "경로 또는 인수에 NUL 문자가 있어 사용할 수 없습니다",
      "Ein Pfad oder Argument enthält ein NUL-Zeichen und kann nicht verwendet werden",
      "Un chemin ou un argument contient un caractère NUL et ne peut pas être utilisé",
      "Una ruta o un argumento contiene un carácter NUL y no se puede usar",
      "Um caminho ou argumento contém um caractere NUL e não pode ser usado",
      "Путь или аргумент содержит символ NUL и не может быть использован"}},
    {"err.read_shortcut",
     {"读取快捷方式失败：{0}", "讀取捷徑失敗：{0}", "Failed to read the shortcut: {0}",
      "ショートカットを読み込めませんでした: {0}", "바로 가기를 읽지 못했습니다: {0}",
      "Die Verknüpfung konnte nicht gelesen werden: {0}", "Impossible de lire le raccourci : {0}",
      "No se pudo leer el acceso directo: {0}", "Falha ao ler o atalho: {0}", "Не удалось прочитать ярлык: {0}"}},
    {"err.icon",
     {"无法提取图标，图标资源可能缺失或无法读取", "無法擷取圖示，圖示資源可能遺失或無法讀取",
      "Could not extract the icon; the icon resource may be missing or unreadable",
      "アイコンを取り出せませんでした。アイコンのリソースが見つからないか読み取れない可能性があります",
      "아이콘을 추출하지 못했습니다. 아이콘 리소스가 없거나 읽을 수 없을 수 있습니다",
      "Das Symbol konnte nicht extrahiert werden; die Symbolressource fehlt oder ist nicht lesbar",
      "Impossible d’extraire l’icône ; la ressource d’icône est peut-être absente ou illisible",
      "No se pudo extraer el icono; puede que el recurso del icono falte o no se pueda leer",
      "Não foi possível extrair o ícone; o recurso de ícone pode estar ausente ou ilegível",
      "Не удалось извлечь значок; ресурс значка отсутствует или недоступен"}},
    {"err.target_missing",
     {"未找到目标程序，可能已被移动或卸载", "找不到目標程式，可能已被移動或解除安裝",
      "The target app was not found; it may have been moved or uninstalled",
      "対象のアプリが見つかりません。移動またはアンインストールされた可能性があります",
      "대상 앱을 찾을 수 없습니다. 이동되었거나 제거되었을 수 있습니다",
      "Die Ziel-App wurde nicht gefunden; sie wurde möglicherweise verschoben oder deinstalliert",
      "L’application cible est introuvable ; elle a peut-être été déplacée ou désinstallée",
      "No se encontró la aplicación de destino; puede que se haya movido o desinstalado",
      "O aplicativo de destino não foi encontrado; ele pode ter sido movido ou desinstalado",
      "Целевое приложение не найдено; возможно, оно перемещено или удалено"}},
    {"warn.workdir_missing",
     {"未找到工作目录，已在不指定工作目录的情况下启动", "找不到工作資料夾，已在未指定工作資料夾的情況下啟動",
      "Working folder not found; launched without it",
      "作業フォルダーが見つからないため、指定せずに起動しました",
      "작업 폴더를 찾을 수 없어 작업 폴더 없이 실행했습니다",
      "Arbeitsordner nicht gefunden; ohne ihn gestartet",
      "Dossier de travail introuvable ; lancé sans celui-ci",
      "No se encontró la carpeta de trabajo; se inició sin ella",
      "Pasta de trabalho não encontrada; iniciado sem ela",
      "Рабочая папка не найдена; запущено без неё"}},
    {"err.launch_failed",
     {"启动失败，可能需要管理员权限或参数有误", "啟動失敗，可能需要系統管理員權限或參數有誤",
      "Launch failed; it may need administrator rights or the arguments are wrong",
      "起動に失敗しました。管理者権限が必要か、引数が正しくない可能性があります",
      "실행하지 못했습니다. 관리자 권한이 필요하거나 인수가 잘못되었을 수 있습니다",
      "Start fehlgeschlagen; möglicherweise sind Administratorrechte nötig oder die Argumente sind falsch",
      "Échec du lancement ; des droits d’administrateur sont peut-être nécessaires ou les arguments sont incorrects",
      "Error al iniciar; puede que se necesiten permisos de administrador o que los argumentos sean incorrectos",
      "Falha ao iniciar; pode ser necessário ter direitos de administrador ou os argumentos estão incorretos",
      "Не удалось запустить; возможно, нужны права администратора или аргументы неверны"}},
    {"err.open_folder",
     {"无法打开文件所在位置：{0}", "無法開啟檔案位置：{0}", "Could not open the file location: {0}",
      "ファイルの場所を開けませんでした: {0}", "파일 위치를 열지 못했습니다: {0}",
      "Der Dateispeicherort konnte nicht geöffnet werden: {0}",
      "Impossible d’ouvrir l’emplacement du fichier : {0}",
      "No se pudo abrir la ubicación del archivo: {0}", "Não foi possível abrir o local do arquivo: {0}",
      "Не удалось открыть расположение файла: {0}"}},
    {"err.startup",
     {"无法更改开机启动设置：{0}", "無法變更開機啟動設定：{0}", "Could not change the startup setting: {0}",
      "スタートアップの設定を変更できませんでした: {0}", "시작 프로그램 설정을 변경하지 못했습니다: {0}",
      "Die Autostart-Einstellung konnte nicht geändert werden: {0}",
      "Impossible de modifier le paramètre de démarrage : {0}",
      "No se pudo cambiar la configuración de inicio: {0}",
      "Não foi possível alterar a configuração de inicialização: {0}",
      "Не удалось изменить параметр автозапуска: {0}"}},
    {"err.startup_disabled_by_user",
     {"开机启动已在 Windows 中关闭。请在 设置 > 应用 > 启动 中重新打开 Velkaro",
      "開機啟動已在 Windows 中關閉。請在 設定 > 應用程式 > 啟動 中重新開啟 Velkaro",
      "Startup is turned off in Windows. Turn Velkaro back on in Settings > Apps > Startup",
      "スタートアップは Windows でオフになっています。設定 > アプリ > スタートアップ で Velkaro をオンに戻してください",
      "Windows에서 시작 프로그램이 꺼져 있습니다. 설정 > 앱 > 시작 프로그램에서 Velkaro를 다시 켜세요",
      "Autostart ist in Windows ausgeschaltet. Schalten Sie Velkaro unter Einstellungen > Apps > Autostart wieder ein",
      "Le démarrage est désactivé dans Windows. Réactivez Velkaro dans Paramètres > Applications > Démarrage",
      "El inicio está desactivado en Windows. Vuelva a activar Velkaro en Configuración > Aplicaciones > Inicio",
      "A inicialização está desativada no Windows. Ative o Velkaro novamente em Configurações > Aplicativos > Inicialização",
      "Автозапуск отключён в Windows. Снова включите Velkaro в разделе Параметры > Приложения > Автозагрузка"}},
    {"err.startup_policy",
     {"开机启动已被系统策略禁用", "開機啟動已被系統原則停用", "Startup is disabled by system policy",
      "スタートアップはシステムのポリシーで無効になっています", "시스템 정책에 의해 시작 프로그램이 비활성화되었습니다",
      "Autostart ist durch eine Systemrichtlinie deaktiviert", "Le démarrage est désactivé par une stratégie système",
      "El inicio está deshabilitado por una directiva del sistema",
      "A inicialização está desativada por política do sistema",
      "Автозапуск отключён системной политикой"}},
    {"err.startup_registry",
     {"无法启用开机启动，可能没有注册表写入权限", "無法啟用開機啟動，可能沒有登錄檔寫入權限",
      "Could not enable startup; registry write access may be denied",
      "スタートアップを有効にできませんでした。レジストリへの書き込みが拒否された可能性があります",
      "시작 프로그램을 사용하도록 설정하지 못했습니다. 레지스트리 쓰기 권한이 거부되었을 수 있습니다",
      "Autostart konnte nicht aktiviert werden; der Schreibzugriff auf die Registrierung wurde möglicherweise verweigert",
      "Impossible d’activer le démarrage ; l’accès en écriture au registre est peut-être refusé",
      "No se pudo habilitar el inicio; puede que se haya denegado el acceso de escritura al registro",
      "Não foi possível ativar a inicialização; o acesso de gravação ao registro pode ter sido negado",
      "Не удалось включить автозапуск; возможно, запись в реестр запрещена"}},
    {"err.page_stopped",
     {"Velkaro 的页面已停止工作。要重试吗？", "Velkaro 的頁面已停止運作。要重試嗎？",
      "Velkaro's page stopped working. Try again?", "Velkaro のページが動作を停止しました。再試行しますか?",
      "Velkaro 페이지가 작동을 멈췄습니다. 다시 시도할까요?",
      "Die Seite von Velkaro funktioniert nicht mehr. Erneut versuchen?",
      "La page de Velkaro ne fonctionne plus. Réessayer ?", "La página de Velkaro dejó de funcionar. ¿Reintentar?",
      "A página do Velkaro parou de funcionar. Tentar novamente?", "Страница Velkaro перестала работать. Повторить?"}},
    {"err.page_failed",
     {"无法启动 Velkaro 的页面：{0}。要重试吗？", "無法啟動 Velkaro 的頁面：{0}。要重試嗎？",
      "Velkaro's page could not be started: {0}. Try again?",
      "Velkaro のページを開始できませんでした: {0}。再試行しますか?",
      "Velkaro 페이지를 시작하지 못했습니다: {0}. 다시 시도할까요?",
      "Die Seite von Velkaro konnte nicht gestartet werden: {0}. Erneut versuchen?",
      "Impossible de démarrer la page de Velkaro : {0}. Réessayer ?",
      "No se pudo iniciar la página de Velkaro: {0}. ¿Reintentar?",
      "Não foi possível iniciar a página do Velkaro: {0}. Tentar novamente?",
      "Не удалось запустить страницу Velkaro: {0}. Повторить?"}},
    {"err.save_dialog",
     {"无法打开“保存”对话框：{0}", "無法開啟「儲存」對話方塊：{0}", "The Save dialog could not be opened: {0}",
      "保存ダイアログを開けませんでした: {0}", "저장 대화 상자를 열지 못했습니다: {0}",
      "Der Speichern-Dialog konnte nicht geöffnet werden: {0}",
      "Impossible d’ouvrir la boîte de dialogue Enregistrer : {0}",
      "No se pudo abrir el cuadro de diálogo Guardar: {0}",
      "Não foi possível abrir a caixa de diálogo Salvar: {0}", "Не удалось открыть диалог сохранения: {0}"}},
    {"err.hotkey_invalid",
     {"不是有效的组合键：{0}", "不是有效的組合鍵：{0}", "Not a key combination: {0}",
      "有効なキーの組み合わせではありません: {0}", "올바른 키 조합이 아닙니다: {0}",
      "Keine gültige Tastenkombination: {0}", "Combinaison de touches non valide : {0}",
      "No es una combinación de teclas válida: {0}", "Não é uma combinação de teclas válida: {0}",
      "Недопустимое сочетание клавиш: {0}"}},
    {"err.hotkey_taken",
     {"组合键 {0} 已被其他程序占用", "組合鍵 {0} 已被其他程式使用",
      "The key combination {0} is already used by another program",
      "キーの組み合わせ {0} は別のプログラムで使用されています",
      "키 조합 {0}은(는) 다른 프로그램에서 이미 사용 중입니다",
      "Die Tastenkombination {0} wird bereits von einem anderen Programm verwendet",
      "La combinaison de touches {0} est déjà utilisée par un autre programme",
      "Otro programa ya usa la combinación de teclas {0}",
      "A combinação de teclas {0} já é usada por outro programa", "Сочетание клавиш {0} уже занято другой программой"}},
    {"err.hotkey_unsupported",
     {"当前桌面环境不支持全局组合键", "目前的桌面環境不支援全域組合鍵",
      "This desktop does not allow a global key combination",
      "このデスクトップではグローバルなキーの組み合わせを使用できません",
      "이 데스크톱에서는 전역 키 조합을 사용할 수 없습니다",
      "Diese Arbeitsumgebung erlaubt keine globale Tastenkombination",
      "Ce bureau ne permet pas de combinaison de touches globale",
      "Este escritorio no permite una combinación de teclas global",
      "Esta área de trabalho não permite uma combinação de teclas global",
      "Эта рабочая среда не поддерживает глобальные сочетания клавиш"}},
    {"err.desktop_untrusted",
     {"“{0}”不在菜单的应用程序文件夹中，也未被标记为可信，因此不会运行。若要信任它，请将它设为可执行（chmod +x，或在文件管理器中选择“允许运行”），或将它移到 ~/.local/share/applications。",
      "「{0}」不在選單的應用程式資料夾中，也未標示為可信任，因此不會執行。若要信任它，請將它設為可執行（chmod +x，或在檔案管理員中選擇「允許執行」），或將它移到 ~/.local/share/applications。",
      "“{0}” is not in an application folder of the menu and is not marked as trusted, so it is not run. To trust it, make it executable (chmod +x, or “Allow Launching” in the file manager), or move it to ~/.local/share/applications.",
      "「{0}」はメニューのアプリケーションフォルダーになく、信頼済みとしても示されていないため、実行しません。信頼するには、実行可能にする（chmod +x、またはファイルマネージャーで「起動を許可」）か、~/.local/share/applications に移動してください。",
      "“{0}”은(는) 메뉴의 응용 프로그램 폴더에 없고 신뢰할 수 있음으로 표시되지도 않아 실행하지 않습니다. 신뢰하려면 실행 가능으로 설정하거나(chmod +x 또는 파일 관리자의 “실행 허용”) ~/.local/share/applications로 옮기십시오.",
      "„{0}“ liegt in keinem Anwendungsordner des Menüs und ist nicht als vertrauenswürdig markiert, daher wird es nicht gestartet. Um ihm zu vertrauen, machen Sie es ausführbar (chmod +x oder „Start erlauben“ im Dateimanager) oder verschieben Sie es nach ~/.local/share/applications.",
      "« {0} » ne se trouve dans aucun dossier d’applications du menu et n’est pas marqué comme fiable : il n’est donc pas lancé. Pour lui faire confiance, rendez-le exécutable (chmod +x, ou « Autoriser le lancement » dans le gestionnaire de fichiers) ou déplacez-le dans ~/.local/share/applications.",
      "«{0}» no está en una carpeta de aplicaciones del menú ni está marcado como de confianza, así que no se ejecuta. Para confiar en él, hágalo ejecutable (chmod +x o «Permitir lanzar» en el gestor de archivos) o muévalo a ~/.local/share/applications.",
      "“{0}” não está em uma pasta de aplicativos do menu nem está marcado como confiável, por isso não é executado. Para confiar nele, torne-o executável (chmod +x ou “Permitir execução” no gerenciador de arquivos) ou mova-o para ~/.local/share/applications.",
      "«{0}» не находится в папке приложений меню и не отмечен как доверенный, поэтому не запускается. Чтобы доверять ему, сделайте его исполняемым (chmod +x или «Разрешить запуск» в файловом менеджере) или переместите в ~/.local/share/applications."}},
};

// Derived from the array itself, so catalog_size() follows the table without a separate count to
// maintain.
constexpr std::size_t kEntryCount = sizeof(kCatalog) / sizeof(kCatalog[0]);
// Pins the row count: adding or removing a row stops the build until this number is changed with
// it.
static_assert(kEntryCount == 42);

// Read once per lookup, also by the host's worker threads (the Start menu
// is read on one); written only by normalize_language on the host thread.
std::atomic<std::size_t> g_current_language{kFallbackLanguage};

// The set accepted here is Unicode's White_Space property: tab through carriage return, space,
// NEL, no-break space, ogham space mark, the en quad to hair space range, the line and paragraph
// separators, narrow no-break space, medium mathematical space and ideographic space.
bool is_unicode_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // Covers U+2000 through U+200A. U+200B, the zero-width space, lies outside this range
            // and is therefore kept by trimming.
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Length and code point of the character at s[i]; a byte that starts no
// well-formed sequence counts as one non-space unit, so trimming never eats it.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& cp) {
    // A return of 0 is taken to mean that no well-formed sequence starts at i. Any other value is
    // the byte length of the decoded character.
    const std::size_t len = utf::decode_utf8(s, i, cp);
    if (len == 0) {
        // U+FFFD is not in is_unicode_space, so both trim loops stop on a malformed byte and keep
        // it. Returning 1 makes each loop advance by at least one byte, which guarantees they end.
        cp = 0xFFFD;
        return 1;
    }
    return len;
}

// Returns a view into s rather than a copy, so s must outlive the result. Example: the bytes E3 80
// 80 'e' 'n' C2 A0 (ideographic space, "en", no-break space) give start 3 and end 5, so the result
// is "en".
std::string_view trim_unicode_space(std::string_view s) {
    // Leading.
    std::size_t start = 0;
    while (start < s.size()) {
        char32_t cp;
        std::size_t n = decode_at(s, start, cp);
        if (!is_unicode_space(cp)) break;
        start += n;
    }
    // Trailing: walk forward remembering the end of the last non-space.
    std::size_t end = start, i = start;
    while (i < s.size()) {
        char32_t cp;
        std::size_t n = decode_at(s, i, cp);
        i += n;
        // end moves only past non-space characters, so spaces inside the text survive. When only
        // spaces follow start, end stays equal to start and the result is empty.
        if (!is_unicode_space(cp)) end = i;
    }
    return s.substr(start, end - start);
}

// Changes only the bytes 'A' to 'Z'. Bytes of 0x80 and above are left untouched, so multi-byte
// UTF-8 survives; non-ASCII letters are not folded.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Maps a tag to an index into kLanguageCodes and never fails. Examples: "  ZH_hk " becomes
// "zh-hk", whose subtags are {"zh","hk"}, giving 1 (zh-TW). "pt-PT" has primary "pt" and gives 8
// (pt-BR). An empty or unknown tag gives kFallbackLanguage.
std::size_t choose_language(std::string_view tag) {
    std::string t = ascii_lower(trim_unicode_space(tag));
    // POSIX-style forms such as "en_US" are split the same way as "en-US".
    std::replace(t.begin(), t.end(), '_', '-');

    std::vector<std::string_view> subtags;
    std::string_view rest = t;
    // Each pass pushes one subtag before checking for a dash. subtags therefore holds at least one
    // element even for an empty tag, which front() below relies on. Consecutive dashes yield empty
    // subtags, which match nothing.
    for (;;) {
        auto dash = rest.find('-');
        subtags.push_back(rest.substr(0, dash));
        if (dash == std::string_view::npos) break;
        rest.remove_prefix(dash + 1);
    }
    const std::string_view primary = subtags.front();
    // Chinese is decided by its later subtags instead of by primary-subtag matching. Any of hant,
    // tw, hk or mo picks zh-TW. Everything else picks zh-CN, including bare "zh", "zh-hans" and
    // "zh-sg".
    if (primary == "zh") {
        for (std::size_t i = 1; i < subtags.size(); ++i) {
            auto s = subtags[i];
            if (s == "hant" || s == "tw" || s == "hk" || s == "mo") return 1;
        }
        return 0;
    }
    // Only the part of each code before '-' is compared, so the region is ignored: "fr-CA" gives
    // fr-FR and "es-MX" gives es-ES. The first code with a matching primary wins.
    for (std::size_t i = 0; i < kLanguageCount; ++i) {
        std::string_view code = kLanguageCodes[i];
        if (ascii_lower(code.substr(0, code.find('-'))) == primary) return i;
    }
    // Reached for unlisted languages and for empty input; kFallbackLanguage is en-US.
    return kFallbackLanguage;
}

}  // namespace

// Scans all rows linearly on every call, which is cheap at 42 rows.
std::string localize(std::string_view key) {
    // Loaded once into a local so that every step of this lookup uses the same language, even if
    // normalize_language stores a new one meanwhile on the host thread.
    const std::size_t language = g_current_language;
    for (const Entry& e : kCatalog) {
        if (e.key != key) continue;
        std::string_view text = e.texts[language];
        // An empty slot falls back to the en-US text of the same row; every row shown fills that
        // slot.
        if (text.empty()) text = e.texts[kFallbackLanguage];
        return std::string(text);
    }
    // An unknown key comes back unchanged, so a missing entry shows up as its key instead of an
    // empty string.
    return std::string(key);
}

// Expands the localized template and not the key. Example: "err.read_config" in en-US with detail
// "disk full" gives "Failed to read settings: disk full". A template without "{0}", such as
// err.library_changing, drops the detail entirely.
std::string localize_with(std::string_view key, std::string_view detail) {
    const std::string text = localize(key);
    constexpr std::string_view placeholder = "{0}";
    std::string out;
    // Sized for a single placeholder; templates with several placeholders simply let the string
    // grow.
    out.reserve(text.size() + detail.size());
    std::size_t pos = 0;
    for (;;) {
        // Searches only the template, resuming after each placeholder. A "{0}" that occurs inside
        // detail is copied as is and never expanded a second time.
        auto hit = text.find(placeholder, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out.append(detail);
        pos = hit + placeholder.size();
    }
    // Appends whatever follows the last placeholder; when there is no placeholder at all, that is
    // the whole template.
    out.append(text, pos, std::string::npos);
    return out;
}

// Both sets the language for later localize calls and returns the canonical code. For example,
// "en_gb" makes en-US current and returns "en-US".
std::string normalize_language(std::string_view tag) {
    const std::size_t chosen = choose_language(tag);
    // Later lookups on any thread see the new index. A lookup already in progress finishes with
    // the index it loaded.
    g_current_language = chosen;
    return std::string(kLanguageCodes[chosen]);
}

// The index into kLanguageCodes and into each Entry's texts, always below kLanguageCount because
// only choose_language results are stored.
std::size_t current_language() { return g_current_language; }
std::string_view current_language_code() { return kLanguageCodes[g_current_language]; }

// Together with catalog_key and catalog_text, lets a caller walk every row by position. Neither
// accessor checks its arguments, and catalog_text returns the raw slot, which may be empty,
// without the en-US fallback that localize applies.
std::size_t catalog_size() { return kEntryCount; }
std::string_view catalog_key(std::size_t index) { return kCatalog[index].key; }
std::string_view catalog_text(std::size_t index, std::size_t language) {
    return kCatalog[index].texts[language];
}

}  // namespace velkaro
