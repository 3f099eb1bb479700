; The installer's own texts in the program's ten languages. The words of the
; start-with-Windows check box come from the UI's dictionaries instead
; (catalogue_texts.nsh, made at build time).

LangString STILL_RUNNING ${LANG_ENGLISH} "Velkaro is still running. Quit it from its tray icon, then choose Retry."
LangString STILL_RUNNING ${LANG_GERMAN} "Velkaro läuft noch. Beende es über sein Symbol im Infobereich und wähle dann „Wiederholen“."
LangString STILL_RUNNING ${LANG_SPANISH} "Velkaro sigue en ejecución. Ciérralo desde su icono de la bandeja y elige Reintentar."
LangString STILL_RUNNING ${LANG_FRENCH} "Velkaro est toujours en cours d’exécution. Quittez-le depuis son icône de la zone de notification, puis choisissez Réessayer."
LangString STILL_RUNNING ${LANG_JAPANESE} "Velkaro がまだ実行中です。通知領域のアイコンから終了してから、[再試行] を選んでください。"
LangString STILL_RUNNING ${LANG_KOREAN} "Velkaro가 아직 실행 중입니다. 알림 영역 아이콘에서 종료한 다음 [다시 시도]를 선택하세요."
LangString STILL_RUNNING ${LANG_PORTUGUESEBR} "O Velkaro ainda está em execução. Feche-o pelo ícone na bandeja e escolha Repetir."
LangString STILL_RUNNING ${LANG_RUSSIAN} "Velkaro всё ещё работает. Завершите его через значок в области уведомлений и нажмите «Повторить»."
LangString STILL_RUNNING ${LANG_SIMPCHINESE} "Velkaro 仍在运行。请通过其托盘图标退出，然后选择“重试”。"
LangString STILL_RUNNING ${LANG_TRADCHINESE} "Velkaro 仍在執行。請從其系統匣圖示結束，然後選擇「重試」。"

LangString REMOVE_LIBRARY ${LANG_ENGLISH} "Also remove my library (shortcuts, groups and settings)"
LangString REMOVE_LIBRARY ${LANG_GERMAN} "Auch meine Bibliothek entfernen (Verknüpfungen, Gruppen und Einstellungen)"
LangString REMOVE_LIBRARY ${LANG_SPANISH} "Eliminar también mi biblioteca (accesos directos, grupos y configuración)"
LangString REMOVE_LIBRARY ${LANG_FRENCH} "Supprimer aussi ma bibliothèque (raccourcis, groupes et paramètres)"
LangString REMOVE_LIBRARY ${LANG_JAPANESE} "ライブラリ (ショートカット、グループ、設定) も削除する"
LangString REMOVE_LIBRARY ${LANG_KOREAN} "내 라이브러리(바로 가기, 그룹, 설정)도 제거"
LangString REMOVE_LIBRARY ${LANG_PORTUGUESEBR} "Remover também minha biblioteca (atalhos, grupos e configurações)"
LangString REMOVE_LIBRARY ${LANG_RUSSIAN} "Удалить и мою библиотеку (ярлыки, группы и настройки)"
LangString REMOVE_LIBRARY ${LANG_SIMPCHINESE} "同时删除我的资料库（快捷方式、分组和设置）"
LangString REMOVE_LIBRARY ${LANG_TRADCHINESE} "同時移除我的資料庫（捷徑、群組和設定）"
