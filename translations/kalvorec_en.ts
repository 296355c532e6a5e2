<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="ru_RU">
<context>
    <name>ArchivePages</name>
    <message>
        <source>Архив записей</source>
        <translation>Recordings archive</translation>
    </message>
    <message>
        <source>Все дни</source>
        <translation>All days</translation>
    </message>
    <message>
        <source>Записей пока нет.</source>
        <translation>No recordings yet.</translation>
    </message>
    <message>
        <source>Записи за %1</source>
        <translation>Recordings of %1</translation>
    </message>
    <message>
        <source>Нажмите, чтобы слушать с этого момента</source>
        <translation>Click to listen from this moment</translation>
    </message>
    <message>
        <source>чч:мм:сс</source>
        <translation>hh:mm:ss</translation>
    </message>
    <message>
        <source>День: стрелки выбирают час, Enter слушает</source>
        <translation>Day: the arrows choose the hour, Enter listens</translation>
    </message>
    <message>
        <source>Час: стрелки выбирают минуту (с Shift — 10 секунд), Enter слушает</source>
        <translation>Hour: the arrows choose the minute (10 seconds with Shift), Enter listens</translation>
    </message>
    <message>
        <source>запись</source>
        <translation>recording</translation>
    </message>
    <message>
        <source>тишина</source>
        <translation>silence</translation>
    </message>
    <message>
        <source>пропуск записи</source>
        <translation>capture gap</translation>
    </message>
    <message>
        <source>Фрагмент с журналом</source>
        <translation>Clip with its log</translation>
    </message>
    <message>
        <source>с</source>
        <translation>from</translation>
    </message>
    <message>
        <source>по</source>
        <translation>to</translation>
    </message>
    <message>
        <source>Скачать фрагмент</source>
        <translation>Download the clip</translation>
    </message>
    <message>
        <source>Журнал и SHA-256</source>
        <translation>Log and SHA-256</translation>
    </message>
    <message>
        <source>Журнал событий</source>
        <translation>Event log</translation>
    </message>
    <message>
        <source>Час %1</source>
        <translation>Hour %1</translation>
    </message>
    <message>
        <source>Нет записи в %1</source>
        <translation>No recording at %1</translation>
    </message>
    <message>
        <source>Воспроизведение: %1 с %2</source>
        <translation>Playing: %1 from %2</translation>
    </message>
    <message>
        <source>Выбрано: %1</source>
        <translation>Chosen: %1</translation>
    </message>
    <message>
        <source>Журнала за этот день нет.</source>
        <translation>There is no log for this day.</translation>
    </message>
    <message>
        <source>Время нужно в виде чч:мм:сс или чч:мм, например 9:05:00.</source>
        <translation>A time is needed as hh:mm:ss or hh:mm, for example 9:05:00.</translation>
    </message>
    <message>
        <source>Фрагмент длиннее трёх часов.</source>
        <translation>The clip is longer than three hours.</translation>
    </message>
    <message>
        <source>громкость (3 с, от -60 до 0 LUFS)</source>
        <translation>loudness (3 s, -60 to 0 LUFS)</translation>
    </message>
    <message>
        <source>истинный пик выше -1 dBTP</source>
        <translation>true peak above -1 dBTP</translation>
    </message>
    <message>
        <source>Перейти к</source>
        <translation>Go to</translation>
    </message>
    <message>
        <source>12.12.2026 9:05, вчера 14:00</source>
        <translation>12.12.2026 9:05, yesterday 14:00</translation>
    </message>
    <message>
        <source>Перейти</source>
        <translation>Go</translation>
    </message>
    <message>
        <source>Переход по записи (клавиши J и L — 10 секунд, с Shift — минута)</source>
        <translation>Moving through the recording (keys J and L: 10 seconds, with Shift a minute)</translation>
    </message>
    <message>
        <source>−1 мин</source>
        <translation>−1 min</translation>
    </message>
    <message>
        <source>−10 с</source>
        <translation>−10 s</translation>
    </message>
    <message>
        <source>+10 с</source>
        <translation>+10 s</translation>
    </message>
    <message>
        <source>+1 мин</source>
        <translation>+1 min</translation>
    </message>
    <message>
        <source>Скорость</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Слышно: %1</source>
        <translation>Heard: %1</translation>
    </message>
    <message>
        <source>Станции</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>Все станции</source>
        <translation>All stations</translation>
    </message>
    <message>
        <source>записано %1 из %2 ч</source>
        <translation>recorded %1 of %2 h</translation>
    </message>
    <message>
        <source>тишина: %1</source>
        <translation>silences: %1</translation>
    </message>
    <message>
        <source>пропуски записи: %1</source>
        <translation>recording gaps: %1</translation>
    </message>
    <message>
        <source>Слушать то, что пишется</source>
        <translation>Listen to what is being recorded</translation>
    </message>
    <message>
        <source>Воспроизведение прервалось: %1</source>
        <translation>Playback stopped: %1</translation>
    </message>
    <message>
        <source>Слышно: %1 — то, что пишется</source>
        <translation>Heard: %1 — what is being recorded</translation>
    </message>
    <message>
        <source>Доказательства подписаны ключом Ed25519:</source>
        <translation>The evidence is signed with the Ed25519 key:</translation>
    </message>
    <message>
        <source>Месяцы</source>
        <translation>Months</translation>
    </message>
</context>
<context>
    <name>ArchiveServer</name>
    <message>
        <source>Начало и конец фрагмента нужны в виде чч:мм:сс.</source>
        <translation>The start and end of the clip are needed as hh:mm:ss.</translation>
    </message>
    <message>
        <source>Фрагмент длиннее трёх часов.</source>
        <translation>The clip is longer than three hours.</translation>
    </message>
    <message>
        <source>Конец фрагмента должен быть позже начала.</source>
        <translation>The end of the clip must be later than its start.</translation>
    </message>
    <message>
        <source>В этом промежутке записей нет.</source>
        <translation>There are no recordings in this span.</translation>
    </message>
    <message>
        <source>Запись этого промежутка удалена.</source>
        <translation>The recording of this span has been deleted.</translation>
    </message>
    <message>
        <source>Не понятно, куда перейти: «%1». Например: 12.12.2026 9:05, вчера 14:00, сегодня.</source>
        <translation>Where to go is not clear: “%1”. For example: 12.12.2026 9:05, yesterday 14:00, today.</translation>
    </message>
</context>
<context>
    <name>ArchiveServerProcess</name>
    <message>
        <source>Архив в браузере не запустился: %1</source>
        <translation>The archive in the browser did not start: %1</translation>
    </message>
    <message>
        <source>Архив в браузере не запущен: настройки его не допускают (причина выше)</source>
        <translation>The archive in the browser is not started: the settings do not allow it (reason above)</translation>
    </message>
    <message>
        <source>сигнал %1</source>
        <translation>signal %1</translation>
    </message>
    <message>
        <source>код %1</source>
        <translation>code %1</translation>
    </message>
    <message>
        <source>Архив в браузере остановился (%1), новый запуск через %2 с; запись идёт</source>
        <translation>The archive in the browser stopped (%1), starting again in %2 s; recording goes on</translation>
    </message>
</context>
<context>
    <name>ClockState</name>
    <message>
        <source>не синхронизированы</source>
        <translation>not synchronised</translation>
    </message>
    <message>
        <source>синхронизированы, оценка погрешности %1 мс</source>
        <translation>synchronised, estimated error %1 ms</translation>
    </message>
</context>
<context>
    <name>ConsoleLines</name>
    <message>
        <source>Пропущено строк журнала, пока их не читали: %1</source>
        <translation>Journal lines skipped while nobody read them: %1</translation>
    </message>
</context>
<context>
    <name>EncoderControl</name>
    <message>
        <source>потеряно %1 мс звука</source>
        <translation>%1 ms of audio lost</translation>
    </message>
    <message>
        <source>Ошибка кодировщика MP3 (запуск, код %1): не удаётся перезапустить</source>
        <translation>MP3 encoder error (start, code %1): cannot restart it</translation>
    </message>
    <message>
        <source>Ошибка кодировщика MP3 (%1, код %2), перезапуск</source>
        <translation>MP3 encoder error (%1, code %2), restarting</translation>
    </message>
    <message>
        <source>Кодировщик MP3 снова работает; %1</source>
        <translation>The MP3 encoder works again; %1</translation>
    </message>
    <message>
        <source>кодирование</source>
        <translation>encoding</translation>
    </message>
    <message>
        <source>Кодировщик MP3 не работал до остановки; %1</source>
        <translation>The MP3 encoder did not work until the stop; %1</translation>
    </message>
    <message>
        <source>Потеряно %1 мс звука: записать их некуда до остановки</source>
        <translation>%1 ms of audio lost: nowhere to write them until the stop</translation>
    </message>
</context>
<context>
    <name>EventHooks</name>
    <message>
        <source>обратная косая черта в конце</source>
        <translation>a backslash at the end</translation>
    </message>
    <message>
        <source>незакрытая кавычка</source>
        <translation>an unclosed quote</translation>
    </message>
    <message>
        <source>%1 не задан: %2</source>
        <translation>%1 is not set: %2</translation>
    </message>
    <message>
        <source>Обработчик %1</source>
        <translation>Hook %1</translation>
    </message>
    <message>
        <source>%1 уже задан</source>
        <translation>%1 is already set</translation>
    </message>
    <message>
        <source>%1: %2 событий из прошлого запуска ждут обработки</source>
        <translation>%1: %2 events from the last run wait to be handled</translation>
    </message>
    <message>
        <source>%1 занят: событие пропущено</source>
        <translation>%1 is busy: event skipped</translation>
    </message>
    <message>
        <source>%1: %2 событий не обработано до выхода; они сохранены до следующего запуска</source>
        <translation>%1: %2 events not handled before the exit; they are kept for the next run</translation>
    </message>
    <message>
        <source>%1: %2 событий не обработано до выхода</source>
        <translation>%1: %2 events not handled before the exit</translation>
    </message>
    <message>
        <source>%1: файла %2 больше нет, событие пропущено</source>
        <translation>%1: the file %2 is gone, event skipped</translation>
    </message>
    <message>
        <source>%1: новая попытка через %2 с</source>
        <translation>%1: trying again in %2 s</translation>
    </message>
    <message>
        <source>Очередь обработчиков не сохранить в %1: %2</source>
        <translation>The hooks&apos; queue cannot be saved in %1: %2</translation>
    </message>
    <message>
        <source>%1 не запустился: %2</source>
        <translation>%1 did not start: %2</translation>
    </message>
    <message>
        <source>%1: вывод обрезан, пропущено байт: %2</source>
        <translation>%1: output cut short, bytes skipped: %2</translation>
    </message>
    <message>
        <source>%1 остановлен при выходе из программы</source>
        <translation>%1 stopped as the program exits</translation>
    </message>
    <message>
        <source>%1 работал дольше %2 с и остановлен</source>
        <translation>%1 ran longer than %2 s and was stopped</translation>
    </message>
    <message>
        <source>%1 завершился с кодом %2</source>
        <translation>%1 ended with status %2</translation>
    </message>
    <message>
        <source>%1 прерван сигналом %2</source>
        <translation>%1 was ended by signal %2</translation>
    </message>
    <message>
        <source>%1: передача, начатая до перезапуска, ещё идёт; ждём её конца</source>
        <translation>%1: a hand-over begun before the restart is still running; waiting for its end</translation>
    </message>
</context>
<context>
    <name>Evidence</name>
    <message>
        <source>Фрагмент %1</source>
        <translation>Clip %1</translation>
    </message>
    <message>
        <source>Запрошено: %1</source>
        <translation>Asked for: %1</translation>
    </message>
    <message>
        <source>Кадров MP3: %1, байт: %2</source>
        <translation>MP3 frames: %1, bytes: %2</translation>
    </message>
    <message>
        <source>Тег Info: байты 0-%1</source>
        <translation>Info tag: bytes 0-%1</translation>
    </message>
    <message>
        <source>Файлы:</source>
        <translation>Files:</translation>
    </message>
    <message>
        <source>%1 байты %2-%3, звук %4</source>
        <translation>%1 bytes %2-%3, audio %4</translation>
    </message>
    <message>
        <source>Записано:</source>
        <translation>Recorded:</translation>
    </message>
    <message>
        <source>Нет записи:</source>
        <translation>Not recorded:</translation>
    </message>
    <message>
        <source> (ещё не записано: фрагмент кончается на последнем записанном кадре)</source>
        <translation> (not recorded yet: the clip ends at the last frame recorded)</translation>
    </message>
    <message>
        <source>(пропусков нет)</source>
        <translation>(no gaps)</translation>
    </message>
    <message>
        <source>В файле фрагмента пропуски не заполнены: звук после пропуска идёт сразу.</source>
        <translation>The clip&apos;s file does not fill the gaps: the audio after a gap follows at once.</translation>
    </message>
    <message>
        <source>Журнал событий:</source>
        <translation>Event log:</translation>
    </message>
    <message>
        <source>(событий нет)</source>
        <translation>(no events)</translation>
    </message>
    <message>
        <source>Исходные файлы целиком, SHA-256 при выдаче (проверка: sha256sum -c); файл, который ещё записывался, с тех пор изменился:</source>
        <translation>The source files whole, their SHA-256 when this was issued (check: sha256sum -c); a file still being recorded then has changed since:</translation>
    </message>
    <message>
        <source>Часы при записи, по журналу перед началом фрагмента:</source>
        <translation>The clock when recording, as the log recorded it before the span:</translation>
    </message>
    <message>
        <source>(в журнале нет записи о часах)</source>
        <translation>(the log holds no record of the clock)</translation>
    </message>
    <message>
        <source>Часы архива при выдаче: %1</source>
        <translation>The archive&apos;s clock when this was issued: %1</translation>
    </message>
</context>
<context>
    <name>FolderPath</name>
    <message>
        <source>путь не задан</source>
        <translation>no path is set</translation>
    </message>
    <message>
        <source>%1 - не папка</source>
        <translation>%1 - not a folder</translation>
    </message>
    <message>
        <source>нет папки %1</source>
        <translation>no folder %1</translation>
    </message>
    <message>
        <source>папку не создать в %1: %2</source>
        <translation>the folder cannot be made in %1: %2</translation>
    </message>
</context>
<context>
    <name>LevelsFile</name>
    <message>
        <source>Не записаны уровни за %1 с: запись на диск не успевала</source>
        <translation>Levels of %1 s not written: the disk could not keep up</translation>
    </message>
    <message>
        <source>не обычный файл</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>файл другого вида, он оставлен как есть</source>
        <translation>a file of another kind, left as it is</translation>
    </message>
    <message>
        <source>Уровни за этот день не записываются в %1: %2</source>
        <translation>This day&apos;s levels are not written to %1: %2</translation>
    </message>
    <message>
        <source>Ошибка записи уровней в %1: %2</source>
        <translation>Cannot write the levels to %1: %2</translation>
    </message>
    <message>
        <source>Уровни снова записываются в %1</source>
        <translation>Levels are written to %1 again</translation>
    </message>
</context>
<context>
    <name>LevelsKeeper</name>
    <message>
        <source>%1: громкость %2 LUFS, истинный пик %3 dBTP, диапазон громкости %4 LU</source>
        <translation>%1: loudness %2 LUFS, true peak %3 dBTP, loudness range %4 LU</translation>
    </message>
    <message>
        <source>Громкость выше %1 LUFS %2 с подряд: %3 LUFS</source>
        <translation>Loudness above %1 LUFS for %2 s on end: %3 LUFS</translation>
    </message>
    <message>
        <source>Громкость снова не выше %1 LUFS: %2 LUFS</source>
        <translation>Loudness within %1 LUFS again: %2 LUFS</translation>
    </message>
    <message>
        <source>Громкость ниже %1 LUFS %2 с подряд: %3 LUFS</source>
        <translation>Loudness below %1 LUFS for %2 s on end: %3 LUFS</translation>
    </message>
    <message>
        <source>Громкость снова не ниже %1 LUFS: %2 LUFS</source>
        <translation>Loudness at or above %1 LUFS again: %2 LUFS</translation>
    </message>
    <message>
        <source>Истинный пик выше %1 dBTP %2 с подряд: %3 dBTP</source>
        <translation>True peak above %1 dBTP for %2 s on end: %3 dBTP</translation>
    </message>
    <message>
        <source>Истинный пик снова не выше %1 dBTP: %2 dBTP</source>
        <translation>True peak within %1 dBTP again: %2 dBTP</translation>
    </message>
    <message>
        <source>Громкость не записана в тег файла %1: %2</source>
        <translation>The loudness was not written into the tag of %1: %2</translation>
    </message>
</context>
<context>
    <name>LogReader</name>
    <message>
        <source>Запуск программы</source>
        <translation>Program started</translation>
    </message>
    <message>
        <source>Выход из программы</source>
        <translation>Program exited</translation>
    </message>
    <message>
        <source>Сигнал меньше -%1 dB, длина промежутка %2  </source>
        <translation>Signal below -%1 dB, length %2  </translation>
    </message>
    <message>
        <source>Пропуск записи, длина промежутка %1  </source>
        <translation>Capture gap, length %1  </translation>
    </message>
    <message>
        <source>Устройство записи снова работает</source>
        <translation>The capture device works again</translation>
    </message>
    <message>
        <source>Удалены записи за %1, файлов %2</source>
        <translation>Recordings of %1 deleted, files: %2</translation>
    </message>
    <message>
        <source>Пропуск записи между запусками, длина промежутка %1 (прошлый запуск закончился штатно)  </source>
        <translation>Capture gap between runs, length %1 (the last run ended cleanly)  </translation>
    </message>
    <message>
        <source>Пропуск записи между запусками, длина промежутка %1 (прошлый запуск прервался)  </source>
        <translation>Capture gap between runs, length %1 (the last run was cut off)  </translation>
    </message>
    <message>
        <source>Часы %1</source>
        <translation>Clock %1</translation>
    </message>
</context>
<context>
    <name>LogWriter</name>
    <message>
        <source>Файл журнала событий %1 был удалён; папка создана заново</source>
        <translation>The event log file %1 was deleted; its folder was made again</translation>
    </message>
    <message>
        <source>Удалены записи за %1: файлов %2, %3 МБ (на диске меньше %4 МБ)</source>
        <translation>Recordings of %1 deleted: %2 files, %3 MB (less than %4 MB free on the disk)</translation>
    </message>
    <message>
        <source>Удалены записи за %1: файлов %2, %3 МБ</source>
        <translation>Recordings of %1 deleted: %2 files, %3 MB</translation>
    </message>
    <message>
        <source>На диске свободно %1 МБ, меньше %2 МБ, и удалять больше нечего: остались только сегодняшние записи</source>
        <translation>%1 MB free on the disk, less than %2 MB, and nothing more to delete: only today&apos;s recordings are left</translation>
    </message>
</context>
<context>
    <name>NowPlaying</name>
    <message>
        <source>В эфире: %1</source>
        <translation>On air: %1</translation>
    </message>
</context>
<context>
    <name>OutputFile</name>
    <message>
        <source>Ошибка открытия файла %1: %2</source>
        <translation>Cannot open the file %1: %2</translation>
    </message>
    <message>
        <source>Ошибка записи в файл %1: %2</source>
        <translation>Cannot write to the file %1: %2</translation>
    </message>
    <message>
        <source>Файл %1 удалён во время записи</source>
        <translation>The file %1 was deleted while recording</translation>
    </message>
    <message>
        <source>Потеряно %1 мс звука: записать их некуда</source>
        <translation>%1 ms of audio lost: nowhere to write them</translation>
    </message>
    <message>
        <source>Запись в файлы снова идёт: %1</source>
        <translation>Writing to files again: %1</translation>
    </message>
</context>
<context>
    <name>RecorderSession</name>
    <message>
        <source>Не удаётся записать %1: %2; после сбоя открытый файл не будет закончен сам</source>
        <translation>Cannot write %1: %2; after a crash the open file will not be finished by itself</translation>
    </message>
    <message>
        <source>Прошлый запуск прервался, не закрыв файл %1; файл закончен (%2 с звука)</source>
        <translation>The last run was cut off before it closed %1; the file is finished (%2 s of audio)</translation>
    </message>
    <message>
        <source>Прошлый запуск прервался, не закрыв файл %1; звука в нём не было, файл удалён</source>
        <translation>The last run was cut off before it closed %1; it held no audio and is removed</translation>
    </message>
    <message>
        <source>Прошлый запуск прервался, не закрыв файл %1; файла больше нет</source>
        <translation>The last run was cut off before it closed %1; the file is no longer there</translation>
    </message>
    <message>
        <source>Прошлый запуск прервался, не закрыв файл %1; закончить его нельзя: %2</source>
        <translation>The last run was cut off before it closed %1; it cannot be finished: %2</translation>
    </message>
    <message>
        <source>Не записать, что в эфире: %1</source>
        <translation>Cannot keep what is on air: %1</translation>
    </message>
</context>
<context>
    <name>RecordingControl</name>
    <message>
        <source>Потеряно %1 мс звука: устройство записи переполнилось</source>
        <translation>%1 ms of audio lost: the capture device overran</translation>
    </message>
    <message>
        <source>Нет звука с устройства записи %1 мс</source>
        <translation>No audio from the capture device for %1 ms</translation>
    </message>
    <message>
        <source>Ошибочно задан путь записи файлов:%1 !</source>
        <translation>The recordings folder is wrong:%1 !</translation>
    </message>
    <message>
        <source>Ошибочно задан режим MP3 (MP3_Mode): нужен номер от 0 до 3 (Stereo, JStereo, DualChannel, Mono) !</source>
        <translation>The MP3 mode (MP3_Mode) is wrong: a number from 0 to 3 is needed (Stereo, JStereo, DualChannel, Mono) !</translation>
    </message>
    <message>
        <source>Ошибочно задан битрейт MP3 (MP3_BitRate): нужен номер от 0 (32 кбит/с) до 13 (320 кбит/с) !</source>
        <translation>The MP3 bitrate (MP3_BitRate) is wrong: a number from 0 (32 kbit/s) to 13 (320 kbit/s) is needed !</translation>
    </message>
    <message>
        <source>Ошибочно задан интервал записи: %1 (нужно чч:мм:сс, часы до 99, минуты и секунды до 59) !</source>
        <translation>The recording interval is wrong: %1 (hh:mm:ss is needed, hours up to 99, minutes and seconds up to 59) !</translation>
    </message>
    <message>
        <source>Не удалось запустить кодировщик MP3 (код %1) !</source>
        <translation>The MP3 encoder could not be started (code %1) !</translation>
    </message>
    <message>
        <source>Устройство записи &quot;%1&quot; не найдено, запись с устройства по умолчанию &quot;%2&quot;</source>
        <translation>Capture device &quot;%1&quot; not found, recording from the default device &quot;%2&quot;</translation>
    </message>
    <message>
        <source>Устройство записи пропало: %1; новая попытка через %2 с</source>
        <translation>The capture device went away: %1; trying again in %2 s</translation>
    </message>
    <message>
        <source>Устройство записи снова работает</source>
        <translation>The capture device works again</translation>
    </message>
    <message>
        <source>Устройство записи недоступно: %1</source>
        <translation>The capture device cannot be used: %1</translation>
    </message>
    <message>
        <source>Звук теперь идёт из %1</source>
        <translation>The audio now comes from %1</translation>
    </message>
</context>
<context>
    <name>RecordingPipeline</name>
    <message>
        <source>Сигнал меньше %1 dB, длина пауза %2</source>
        <translation>Signal below %1 dB, silence length %2</translation>
    </message>
    <message>
        <source>Между запусками не записано %1 с (прошлый запуск закончился штатно)</source>
        <translation>Nothing was recorded for %1 s between runs (the last run ended cleanly)</translation>
    </message>
    <message>
        <source>Между запусками не записано %1 с (прошлый запуск прервался)</source>
        <translation>Nothing was recorded for %1 s between runs (the last run was cut off)</translation>
    </message>
</context>
<context>
    <name>SettingsFileQuestion</name>
    <message>
        <source>Файла настроек %1 нет.

Создать его? Запись пойдёт с настройками по умолчанию, и они будут сохраняться в этот файл.</source>
        <translation>The settings file %1 is not there.

Make it? Recording goes on with the default settings, and they are saved to this file.</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>Make it</translation>
    </message>
    <message>
        <source>Выйти</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Файл настроек %1 не создать: %2</source>
        <translation>The settings file %1 cannot be made: %2</translation>
    </message>
</context>
<context>
    <name>StationListeners</name>
    <message>
        <source>Запись остановлена</source>
        <translation>Recording stopped</translation>
    </message>
    <message>
        <source>Устройство записи недоступно, новые попытки</source>
        <translation>The capture device cannot be used, trying again</translation>
    </message>
    <message>
        <source>нет файла</source>
        <translation>no file</translation>
    </message>
    <message>
        <source>Запись: %1; пик L %2 dB, R %3 dB</source>
        <translation>Recording: %1; peak L %2 dB, R %3 dB</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Не удалось прочитать журнал %1: %2</source>
        <translation>Cannot read the log %1: %2</translation>
    </message>
    <message>
        <source>Читать лог</source>
        <translation>Read log</translation>
    </message>
    <message>
        <source>Аудио девайс</source>
        <translation>Audio device</translation>
    </message>
    <message>
        <source>Контроль Входов/Выходов</source>
        <translation>Inputs/Outputs</translation>
    </message>
    <message>
        <source>Линейка</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Выключен</source>
        <translation>Muted</translation>
    </message>
    <message>
        <source>Уровень</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>Убрать постоянную составляющую</source>
        <translation>Remove the DC offset</translation>
    </message>
    <message>
        <source> Компрессия </source>
        <translation> Compression </translation>
    </message>
    <message>
        <source>Битрейт</source>
        <translation>Bitrate</translation>
    </message>
    <message>
        <source>Режим</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source> Детектор тишины </source>
        <translation> Silence detector </translation>
    </message>
    <message>
        <source>Детектор тишины :</source>
        <translation>Silence detector:</translation>
    </message>
    <message>
        <source>длина                       ms</source>
        <translation>length                      ms</translation>
    </message>
    <message>
        <source>при                           dB</source>
        <translation>below                       dB</translation>
    </message>
    <message>
        <source> Настройки </source>
        <translation> Settings </translation>
    </message>
    <message>
        <source>Автостарт</source>
        <translation>Autostart</translation>
    </message>
    <message>
        <source>Ровный час</source>
        <translation>Even hour</translation>
    </message>
    <message>
        <source>Удалять файлы </source>
        <translation>Delete files </translation>
    </message>
    <message>
        <source>- дневной давности</source>
        <translation>- days old</translation>
    </message>
    <message>
        <source>Записывать аудиофайлы</source>
        <translation>Save audio files</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Запись</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Найти в журнале (Enter — следующая строка)</source>
        <translation>Find in the log (Enter: the next line)</translation>
    </message>
    <message>
        <source>Уровень %1 %</source>
        <translation>Level %1 %</translation>
    </message>
    <message>
        <source>Выбран</source>
        <translation>Selected</translation>
    </message>
    <message>
        <source>Автостарт %1</source>
        <translation>Autostart %1</translation>
    </message>
    <message>
        <source>%1 … %2 (%3 дн.)</source>
        <translation>%1 … %2 (%3 days)</translation>
    </message>
    <message>
        <source>Хранить записи %1 дн.? Будут удалены файлы: %2, за %3.</source>
        <translation>Keep recordings for %1 days? Files to be deleted: %2, of %3.</translation>
    </message>
</context>
</TS>
