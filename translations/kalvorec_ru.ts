<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en_GB">
<context>
    <name>AccessGuard</name>
    <message>
        <source>HttpToken is too easy to guess: give at least 20 characters, 10 of them different (openssl rand -hex 16 makes one)</source>
        <translation>HttpToken слишком легко угадать: нужно не меньше 20 знаков, из них 10 разных (его даёт openssl rand -hex 16)</translation>
    </message>
</context>
<context>
    <name>AlsaCaptureService</name>
    <message>
        <source>cannot open capture device &quot;%1&quot;: %2</source>
        <translation>не открыть устройство записи &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>the capture device &quot;%1&quot; has %2 channels; Channels asks for channel %3</source>
        <translation>у устройства записи «%1» каналов: %2; Channels просит канал %3</translation>
    </message>
</context>
<context>
    <name>ArchiveServer</name>
    <message>
        <source>the address %1 is not ADDRESS:PORT</source>
        <translation>адрес %1 не в виде АДРЕС:ПОРТ</translation>
    </message>
    <message>
        <source>the port of %1 is not 1 to 65535</source>
        <translation>порт в %1 не от 1 до 65535</translation>
    </message>
    <message>
        <source>the archive is served on %1 only with a token: set HttpToken, or listen on 127.0.0.1</source>
        <translation>архив на адресе %1 открывается только с ключом: задайте HttpToken или слушайте на 127.0.0.1</translation>
    </message>
</context>
<context>
    <name>CaptureService</name>
    <message>
        <source>The operation completed successfully</source>
        <translation>Операция выполнена успешно</translation>
    </message>
    <message>
        <source>The specified device ID is out of range</source>
        <translation>Номер устройства вне допустимых значений</translation>
    </message>
    <message>
        <source>The audio format is not supported by the device</source>
        <translation>Устройство не поддерживает этот формат звука</translation>
    </message>
    <message>
        <source>The buffer was not prepared</source>
        <translation>Буфер не подготовлен</translation>
    </message>
    <message>
        <source>The source has no audio to give</source>
        <translation>У источника нет звука</translation>
    </message>
    <message>
        <source>Capture error %1</source>
        <translation>Ошибка записи %1</translation>
    </message>
</context>
<context>
    <name>CaptureSource</name>
    <message>
        <source>recording the stream %1: %2</source>
        <translation>запись потока %1: %2</translation>
    </message>
    <message>
        <source>Channels=%1 is not one channel or two of the sound card, such as 3 or 3,4</source>
        <translation>Channels=%1 — не один или два канала звуковой карты, как 3 или 3,4</translation>
    </message>
    <message>
        <source>Channels picks channels of a sound card; this source is not one</source>
        <translation>Channels выбирает каналы звуковой карты; этот источник не она</translation>
    </message>
    <message>
        <source>%1 names no JACK port, or more than two: jack:CLIENT:PORT[,CLIENT:PORT]</source>
        <translation>%1 не называет ни одного порта JACK или называет больше двух: jack:КЛИЕНТ:ПОРТ[,КЛИЕНТ:ПОРТ]</translation>
    </message>
    <message>
        <source>recording JACK&apos;s ports %1: %2</source>
        <translation>запись портов JACK %1: %2</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>%1 needs a value</source>
        <translation>%1: нужно значение</translation>
    </message>
    <message>
        <source>--set needs NAME=VALUE, got &quot;%1&quot;</source>
        <translation>--set: нужно ИМЯ=ЗНАЧЕНИЕ, а дано &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--set: no setting is named &quot;%1&quot;</source>
        <translation>--set: настройки с именем &quot;%1&quot; нет</translation>
    </message>
    <message>
        <source>unknown argument &quot;%1&quot;</source>
        <translation>неизвестный аргумент &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--input goes with the window or --headless only</source>
        <translation>--input только для окна или --headless</translation>
    </message>
    <message>
        <source>--listen goes with --serve only (the recorder&apos;s own server is set by HttpListen)</source>
        <translation>--listen только для --serve (сервер самой записи задаёт HttpListen)</translation>
    </message>
    <message>
        <source>--figures-on-stdin goes with --serve only</source>
        <translation>--figures-on-stdin только для --serve</translation>
    </message>
    <message>
        <source>--start goes with --replay only</source>
        <translation>--start только для --replay</translation>
    </message>
    <message>
        <source>--station goes with --serve only</source>
        <translation>--station — только вместе с --serve</translation>
    </message>
    <message>
        <source>only one of --headless, --replay, --read-log, --read-levels, --serve, --verify, --evidence-key, --list-devices, --help, --version</source>
        <translation>только одно из --headless, --replay, --read-log, --read-levels, --serve, --verify, --evidence-key, --list-devices, --help, --version</translation>
    </message>
    <message>
        <source>--key goes with --verify only</source>
        <translation>--key — только вместе с --verify</translation>
    </message>
    <message>
        <source>Usage:
  kalvorec [--input SOURCE] [common options]   the recorder&apos;s window
  kalvorec --headless [--input SOURCE] [common options]
  kalvorec --replay FILE.wav [--start &quot;dd.mm.yyyy hh:nn:ss&quot;] [common options]
  kalvorec --read-log FILE.log [common options]
  kalvorec --read-levels FILE.levels   a day&apos;s levels as CSV
  kalvorec --serve [--listen ADDRESS:PORT] [--station FILE ...] [common options]
    the archive in a browser; each --station adds the recordings of another
    settings file, found where a recorder with those settings puts them
    (with --figures-on-stdin it also tells the figures a recorder writes to its input)
  kalvorec --verify CLIP EVIDENCE [--key HEX] [common options]
    checks a clip&apos;s evidence: its signature (by the archive&apos;s key, or HEX), the
    clip&apos;s SHA-256 and the source files&apos; that are at hand
  kalvorec --evidence-key [common options]   the archive&apos;s public key
  kalvorec --list-devices
  kalvorec --help | --version
Common options:
  --config FILE      the settings file (default ~/.config/KalvoRec/KalvoRec.ini)
  --log-dir DIR      where the daily event logs go
  --set NAME=VALUE   a setting, as if the settings file held it (repeatable)
SOURCE: an ALSA PCM name (default, hw:1, plughw:CARD=PCH, ...), file:PATH.wav, tone,
  pulse:SOURCE (a sound server&apos;s source, by its name), jack:PORT[,PORT] (JACK&apos;s ports),
  or a stream: http:// or https://
  (Icecast, Shoutcast, an HLS playlist), srt://, rtp://, or a .sdp file (RTP, AES67);
  RecDevice may name a stream too
</source>
        <translation>Запуск:
  kalvorec [--input ИСТОЧНИК] [общие параметры]   окно записи
  kalvorec --headless [--input ИСТОЧНИК] [общие параметры]
  kalvorec --replay ФАЙЛ.wav [--start &quot;дд.мм.гггг чч:мм:сс&quot;] [общие параметры]
  kalvorec --read-log ФАЙЛ.log [общие параметры]
  kalvorec --read-levels ФАЙЛ.levels   уровни за день в виде CSV
  kalvorec --serve [--listen АДРЕС:ПОРТ] [--station ФАЙЛ ...] [общие параметры]
    архив в браузере; каждый --station добавляет записи другого файла
    настроек, найденные там, куда их кладёт запись с этими настройками
    (с --figures-on-stdin он показывает и показатели, которые запись пишет ему на вход)
  kalvorec --verify ФРАГМЕНТ ДОКАЗАТЕЛЬСТВО [--key HEX] [общие параметры]
    проверяет доказательство фрагмента: подпись (ключом архива или HEX),
    SHA-256 фрагмента и тех исходных файлов, что под рукой
  kalvorec --evidence-key [общие параметры]   открытый ключ архива
  kalvorec --list-devices
  kalvorec --help | --version
Общие параметры:
  --config ФАЙЛ      файл настроек (по умолчанию ~/.config/KalvoRec/KalvoRec.ini)
  --log-dir ПАПКА    куда идут ежедневные журналы событий
  --set ИМЯ=ЗНАЧЕНИЕ настройка, как если бы она была в файле настроек (можно несколько)
ИСТОЧНИК: имя PCM ALSA (default, hw:1, plughw:CARD=PCH, ...), file:ПУТЬ.wav, tone,
  pulse:ИСТОЧНИК (источник звукового сервера, по имени), jack:ПОРТ[,ПОРТ] (порты JACK)
  или поток: http:// или https://
  (Icecast, Shoutcast, плейлист HLS), srt://, rtp:// или файл .sdp (RTP, AES67);
  RecDevice тоже может назвать поток
</translation>
    </message>
</context>
<context>
    <name>Headless</name>
    <message>
        <source>mixer %1, line %2</source>
        <translation>микшер %1, линия %2</translation>
    </message>
    <message>
        <source>: level %1 %</source>
        <translation>: уровень %1 %</translation>
    </message>
    <message>
        <source>: level left as it is</source>
        <translation>: уровень оставлен как есть</translation>
    </message>
    <message>
        <source>, muted</source>
        <translation>, выключена</translation>
    </message>
    <message>
        <source>, not muted</source>
        <translation>, включена</translation>
    </message>
</context>
<context>
    <name>HttpDaemon</name>
    <message>
        <source>cannot listen on %1: no such address</source>
        <translation>не слушать на %1: такого адреса нет</translation>
    </message>
    <message>
        <source>cannot listen on %1:%2: %3</source>
        <translation>не слушать на %1:%2: %3</translation>
    </message>
</context>
<context>
    <name>Id3Tag</name>
    <message>
        <source>not a regular file</source>
        <translation>не обычный файл</translation>
    </message>
    <message>
        <source>no tag of this program&apos;s</source>
        <translation>нет тега этой программы</translation>
    </message>
    <message>
        <source>no room left in the tag</source>
        <translation>в теге не осталось места</translation>
    </message>
</context>
<context>
    <name>InstanceLock</name>
    <message>
        <source>cannot make the lock file %1: %2</source>
        <translation>не создать файл блокировки %1: %2</translation>
    </message>
    <message>
        <source>another recorder already runs with the settings file %1; give this one its own settings with --config FILE</source>
        <translation>с файлом настроек %1 уже работает другая запись; дайте этой свои настройки: --config ФАЙЛ</translation>
    </message>
    <message>
        <source>another recorder already runs with the settings file %1 (process %2); give this one its own settings with --config FILE</source>
        <translation>с файлом настроек %1 уже работает другая запись (процесс %2); дайте этой свои настройки: --config ФАЙЛ</translation>
    </message>
    <message>
        <source>cannot lock %1: %2</source>
        <translation>не заблокировать %1: %2</translation>
    </message>
</context>
<context>
    <name>JackCaptureService</name>
    <message>
        <source>the JACK server does not answer (status %1)</source>
        <translation>сервер JACK не отвечает (состояние %1)</translation>
    </message>
    <message>
        <source>JACK has no port &quot;%1&quot;</source>
        <translation>у JACK нет порта «%1»</translation>
    </message>
    <message>
        <source>JACK&apos;s port &quot;%1&quot; sends no audio</source>
        <translation>порт JACK «%1» не выдаёт звук</translation>
    </message>
    <message>
        <source>JACK does not give the recorder a port</source>
        <translation>JACK не даёт записи порт</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>не хватает памяти</translation>
    </message>
    <message>
        <source>JACK does not run the recorder&apos;s client</source>
        <translation>JACK не запускает клиент записи</translation>
    </message>
    <message>
        <source>JACK&apos;s port &quot;%1&quot; cannot be connected</source>
        <translation>к порту JACK «%1» не подключиться</translation>
    </message>
    <message>
        <source>the JACK server went away: %1</source>
        <translation>сервер JACK пропал: %1</translation>
    </message>
    <message>
        <source>JACK&apos;s port &quot;%1&quot; went away</source>
        <translation>порт JACK «%1» пропал</translation>
    </message>
    <message>
        <source>JACK&apos;s audio cannot be converted</source>
        <translation>звук JACK не преобразовать</translation>
    </message>
    <message>
        <source>%1 Hz</source>
        <translation>%1 Гц</translation>
    </message>
    <message>
        <source>, resampled to %1 Hz</source>
        <translation>, с пересчётом в %1 Гц</translation>
    </message>
    <message>
        <source>cannot record JACK&apos;s ports %1: %2</source>
        <translation>порты JACK %1 не записать: %2</translation>
    </message>
</context>
<context>
    <name>LevelsFile</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>Не открыть %1: %2</translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation>%1 — не обычный файл</translation>
    </message>
    <message>
        <source>%1 is not a levels file</source>
        <translation>%1 — не файл уровней</translation>
    </message>
    <message>
        <source>%1 is a levels file of version %2, which this program cannot read</source>
        <translation>%1 — файл уровней версии %2, которую эта программа не читает</translation>
    </message>
</context>
<context>
    <name>LevelsKeeper</name>
    <message>
        <source>%1=%2 is not a level from -100 to 20; that limit is off</source>
        <translation>%1=%2 — не уровень от -100 до 20; этого предела нет</translation>
    </message>
</context>
<context>
    <name>ListDevices</name>
    <message>
        <source>Capture devices:</source>
        <translation>Устройства записи:</translation>
    </message>
    <message>
        <source>Mixer devices:</source>
        <translation>Микшеры:</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(нет)</translation>
    </message>
    <message>
        <source>(cannot be opened)</source>
        <translation>(не открывается)</translation>
    </message>
    <message>
        <source>destination %1: %2</source>
        <translation>направление %1: %2</translation>
    </message>
    <message>
        <source>source %1: %2</source>
        <translation>источник %1: %2</translation>
    </message>
</context>
<context>
    <name>LogKeys</name>
    <message>
        <source>LogKeys must be 240 hexadecimal digits (six keys of 20 bytes); found %1 characters</source>
        <translation>LogKeys: нужно 240 шестнадцатеричных цифр (шесть ключей по 20 байт), а знаков %1</translation>
    </message>
    <message>
        <source>LogMarker must be 4 hexadecimal digits</source>
        <translation>LogMarker: нужно 4 шестнадцатеричные цифры</translation>
    </message>
    <message>
        <source>LogKeys: keys %1 and %2 begin with the same two bytes, so a reader could not tell them apart</source>
        <translation>LogKeys: ключи %1 и %2 начинаются с одних и тех же двух байт, и при чтении их не различить</translation>
    </message>
</context>
<context>
    <name>LogReader</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>Не открыть %1: %2</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>Не прочитать %1: %2</translation>
    </message>
</context>
<context>
    <name>LogThread</name>
    <message>
        <source>the log writer did not finish within %1 ms; ending without it</source>
        <translation>запись журнала не закончилась за %1 мс; выход без неё</translation>
    </message>
</context>
<context>
    <name>LogWriter</name>
    <message>
        <source>Cannot open the event log %1: %2; trying again at the next message</source>
        <translation>Не открыть журнал событий %1: %2; новая попытка при следующем событии</translation>
    </message>
    <message>
        <source>the event log %1 was deleted; its folder was made again</source>
        <translation>журнал событий %1 был удалён; папка создана заново</translation>
    </message>
    <message>
        <source>Cannot write to the event log %1: %2</source>
        <translation>Ошибка записи в журнал событий %1: %2</translation>
    </message>
</context>
<context>
    <name>Parametrs</name>
    <message>
        <source>the settings file %1 holds no settings it can read (not an INI file?); the defaults are used</source>
        <translation>в файле настроек %1 нет читаемых настроек (не INI-файл?); действуют значения по умолчанию</translation>
    </message>
    <message>
        <source>the settings file %1 has no [%2] section (only %3); the defaults are used</source>
        <translation>в файле настроек %1 нет раздела [%2] (только %3); действуют значения по умолчанию</translation>
    </message>
    <message>
        <source>the settings file %1 holds names that no setting has, ignored: %2</source>
        <translation>в файле настроек %1 есть имена, которых нет среди настроек, они пропущены: %2</translation>
    </message>
    <message>
        <source>settings that cannot be read, their defaults are used: %1 in %2 (a box is Yes or No, a number is digits)</source>
        <translation>настройки, которые не прочитать, действуют их значения по умолчанию: %1 в %2 (флажок — Yes или No, число — цифры)</translation>
    </message>
    <message>
        <source>%1=%2 (%3 to %4; %5 is used)</source>
        <translation>%1=%2 (от %3 до %4; действует %5)</translation>
    </message>
    <message>
        <source>settings outside their range, their defaults are used: %1 in %2</source>
        <translation>настройки вне своих пределов, действуют их значения по умолчанию: %1 в %2</translation>
    </message>
    <message>
        <source>the settings file %1 gives %2 more than once; the last one is used</source>
        <translation>в файле настроек %1 %2 задано больше одного раза; действует последнее значение</translation>
    </message>
</context>
<context>
    <name>PulseCaptureService</name>
    <message>
        <source>the sound server&apos;s library does not start</source>
        <translation>библиотека звукового сервера не запускается</translation>
    </message>
    <message>
        <source>the sound server&apos;s source &quot;%1&quot; went away: %2</source>
        <translation>источник звукового сервера «%1» пропал: %2</translation>
    </message>
    <message>
        <source>the sound server for the source &quot;%1&quot; does not answer: %2</source>
        <translation>звуковой сервер для источника «%1» не отвечает: %2</translation>
    </message>
    <message>
        <source>the sound server has no source &quot;%1&quot;</source>
        <translation>у звукового сервера нет источника «%1»</translation>
    </message>
    <message>
        <source>cannot record the sound server&apos;s source &quot;%1&quot;: %2</source>
        <translation>не записать источник звукового сервера «%1»: %2</translation>
    </message>
</context>
<context>
    <name>ReadLevels</name>
    <message>
        <source>%1 s: integrated %2 LUFS, loudness range %3 LU, true peak %4 dBTP</source>
        <translation>%1 с: интегральная громкость %2 LUFS, диапазон громкости %3 LU, истинный пик %4 dBTP</translation>
    </message>
    <message>
        <source>%1 records of %2 were torn or damaged and left out</source>
        <translation>записей %2, оборванных или повреждённых и пропущенных: %1</translation>
    </message>
</context>
<context>
    <name>ReadLog</name>
    <message>
        <source>%1 records in %2 could not be deciphered with these keys</source>
        <translation>записей в %2, которые не расшифровать этими ключами: %1</translation>
    </message>
</context>
<context>
    <name>RecorderSession</name>
    <message>
        <source>LogKeys/LogMarker refused (%1); the built-in keys are used</source>
        <translation>LogKeys/LogMarker не приняты (%1); действуют встроенные ключи</translation>
    </message>
    <message>
        <source>%1 ms of audio were lost in this run</source>
        <translation>за этот запуск потеряно %1 мс звука</translation>
    </message>
    <message>
        <source>no audio was written to any file in this run</source>
        <translation>за этот запуск звук не записан ни в один файл</translation>
    </message>
</context>
<context>
    <name>RecordingControl</name>
    <message>
        <source>RecDevice &quot;%1&quot; matches no capture device; recording from the default one, &quot;%2&quot;</source>
        <translation>RecDevice &quot;%1&quot; не совпадает ни с одним устройством записи; запись с устройства по умолчанию &quot;%2&quot;</translation>
    </message>
</context>
<context>
    <name>Replay</name>
    <message>
        <source>--start &quot;%1&quot; is not a date and time dd.mm.yyyy hh:nn:ss</source>
        <translation>--start &quot;%1&quot; — не дата и время дд.мм.гггг чч:мм:сс</translation>
    </message>
</context>
<context>
    <name>RunWindow</name>
    <message>
        <source>Qt&apos;s own translations are not installed (qt6-translations-l10n); its dialogs speak English</source>
        <translation>переводы самой Qt не установлены (qt6-translations-l10n); её диалоги говорят по-английски</translation>
    </message>
</context>
<context>
    <name>Serve</name>
    <message>
        <source>the archive is served on %1</source>
        <translation>архив открыт на %1</translation>
    </message>
    <message>
        <source>the station&apos;s settings file %1 is not there</source>
        <translation>файла настроек станции %1 нет</translation>
    </message>
    <message>
        <source>the evidence key %1 cannot be used (%2): the evidence goes unsigned</source>
        <translation>ключ подписи доказательств %1 не годится (%2): доказательства выдаются без подписи</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>cannot read settings file %1: %2; using defaults and leaving it untouched</source>
        <translation>не прочитать файл настроек %1: %2; действуют значения по умолчанию, файл не тронут</translation>
    </message>
    <message>
        <source>cannot read settings file %1; using defaults and leaving it untouched</source>
        <translation>не прочитать файл настроек %1; действуют значения по умолчанию, файл не тронут</translation>
    </message>
    <message>
        <source>cannot write settings file %1: %2; settings not saved</source>
        <translation>не записать файл настроек %1: %2; настройки не сохранены</translation>
    </message>
</context>
<context>
    <name>StreamCaptureService</name>
    <message>
        <source>%1 sends no audio that decodes: %2</source>
        <translation>%1 не передаёт звука, который можно декодировать: %2</translation>
    </message>
    <message>
        <source>, resampled to %1 Hz</source>
        <translation>, с пересчётом в %1 Гц</translation>
    </message>
</context>
<context>
    <name>StreamDecoder</name>
    <message>
        <source>%1 cannot be opened as a stream</source>
        <translation>%1 не открывается как поток</translation>
    </message>
    <message>
        <source>%1 sends nothing that can be read</source>
        <translation>%1 не передаёт ничего, что можно прочитать</translation>
    </message>
    <message>
        <source>%1 is not audio: it holds %2</source>
        <translation>%1 — не звук: в нём %2</translation>
    </message>
    <message>
        <source>%1 sends audio in a codec the installed libraries do not know</source>
        <translation>%1 передаёт звук в кодеке, неизвестном установленным библиотекам</translation>
    </message>
    <message>
        <source>%1 sends %2 audio, which the installed libraries cannot decode</source>
        <translation>%1 передаёт звук %2, который установленные библиотеки не декодируют</translation>
    </message>
    <message>
        <source>%1: its %2 audio cannot be decoded</source>
        <translation>%1: его звук %2 не декодируется</translation>
    </message>
    <message>
        <source>the stream ended</source>
        <translation>поток закончился</translation>
    </message>
    <message>
        <source>nothing came for %1 s</source>
        <translation>ничего не приходило %1 с</translation>
    </message>
    <message>
        <source>the stream failed</source>
        <translation>сбой потока</translation>
    </message>
    <message>
        <source>the stream&apos;s audio cannot be converted</source>
        <translation>звук потока не преобразуется</translation>
    </message>
    <message>
        <source>%1, %2 Hz, %3 channels</source>
        <translation>%1, %2 Гц, каналов: %3</translation>
    </message>
</context>
<context>
    <name>TAudioIn</name>
    <message>
        <source>Error allocating wave buffer memory</source>
        <translation>Ошибка выделения памяти под буферы звука</translation>
    </message>
    <message>
        <source>Wave Input device is already open</source>
        <translation>Устройство записи уже открыто</translation>
    </message>
    <message>
        <source>Error starting wave record: %1</source>
        <translation>Ошибка запуска записи звука: %1</translation>
    </message>
</context>
<context>
    <name>Verify</name>
    <message>
        <source>the evidence key %1 cannot be used: %2</source>
        <translation>ключ подписи доказательств %1 не годится: %2</translation>
    </message>
    <message>
        <source>the evidence %1 cannot be read</source>
        <translation>доказательство %1 не прочитать</translation>
    </message>
    <message>
        <source>signature: none (the evidence is not signed)</source>
        <translation>подпись: нет (доказательство не подписано)</translation>
    </message>
    <message>
        <source>signature: WRONG (the evidence was changed after it was signed)</source>
        <translation>подпись: НЕВЕРНА (доказательство изменено после подписи)</translation>
    </message>
    <message>
        <source>signature: good, by the key %1</source>
        <translation>подпись: верна, ключ %1</translation>
    </message>
    <message>
        <source>key: not compared (no key of this archive here; give the archive&apos;s with --key HEX)</source>
        <translation>ключ: не сверен (ключа этого архива здесь нет; укажите ключ архива: --key HEX)</translation>
    </message>
    <message>
        <source>key: NOT the one given (%1)</source>
        <translation>ключ: НЕ тот, что указан (%1)</translation>
    </message>
    <message>
        <source>key: NOT this archive&apos;s (%1)</source>
        <translation>ключ: НЕ ключ этого архива (%1)</translation>
    </message>
    <message>
        <source>key: the one given</source>
        <translation>ключ: тот, что указан</translation>
    </message>
    <message>
        <source>key: this archive&apos;s</source>
        <translation>ключ: ключ этого архива</translation>
    </message>
    <message>
        <source>clip: %1 cannot be read</source>
        <translation>фрагмент: %1 не прочитать</translation>
    </message>
    <message>
        <source>clip: SHA-256 DIFFERS (%1, the evidence says %2)</source>
        <translation>фрагмент: SHA-256 НЕ СОВПАДАЕТ (%1, в доказательстве %2)</translation>
    </message>
    <message>
        <source>clip: SHA-256 matches</source>
        <translation>фрагмент: SHA-256 совпадает</translation>
    </message>
    <message>
        <source>source %1: not at hand</source>
        <translation>исходный файл %1: не найден</translation>
    </message>
    <message>
        <source>source %1: SHA-256 DIFFERS (it changed since; a file still being recorded then has changed by its close)</source>
        <translation>исходный файл %1: SHA-256 НЕ СОВПАДАЕТ (файл изменился; файл, который тогда ещё записывался, изменён своим закрытием)</translation>
    </message>
    <message>
        <source>source %1: SHA-256 matches</source>
        <translation>исходный файл %1: SHA-256 совпадает</translation>
    </message>
    <message>
        <source>the clip and its evidence hold</source>
        <translation>фрагмент и доказательство верны</translation>
    </message>
    <message>
        <source>the clip and its evidence do NOT hold</source>
        <translation>фрагмент и доказательство НЕ верны</translation>
    </message>
</context>
<context>
    <name>WavFileCaptureService</name>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>Не прочитать %1: %2</translation>
    </message>
    <message>
        <source>an unknown kind of file</source>
        <translation>файл неизвестного вида</translation>
    </message>
    <message>
        <source>an unknown sample format</source>
        <translation>неизвестный формат отсчётов</translation>
    </message>
    <message>
        <source>%1 is not 16-bit PCM stereo at 44100 Hz in a WAV, RF64 or W64 file: found %2, %3, %4 channel, %5 Hz</source>
        <translation>%1 — не 16-битный PCM стерео 44100 Гц в файле WAV, RF64 или W64: найдено %2, %3, каналов %4, %5 Гц</translation>
    </message>
    <message>
        <source>%1 is not 16-bit PCM stereo at 44100 Hz in a WAV, RF64 or W64 file: found %2, %3, %4 channels, %5 Hz</source>
        <translation>%1 — не 16-битный PCM стерео 44100 Гц в файле WAV, RF64 или W64: найдено %2, %3, каналов %4, %5 Гц</translation>
    </message>
    <message>
        <source>the recorder asked for a format other than 16-bit PCM stereo at 44100 Hz</source>
        <translation>запись попросила формат, отличный от 16-битного PCM стерео 44100 Гц</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>the log folder %1 does not exist and cannot be made</source>
        <translation>папки журналов %1 нет, и её не создать</translation>
    </message>
    <message>
        <source>no display to open the window on ($DISPLAY and $WAYLAND_DISPLAY are unset); run kalvorec --headless to record without one</source>
        <translation>нет экрана для окна ($DISPLAY и $WAYLAND_DISPLAY не заданы); запустите kalvorec --headless, чтобы записывать без него</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>папка</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>FIFO</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>устройство</translation>
    </message>
    <message>
        <source>not a file</source>
        <translation>не файл</translation>
    </message>
    <message>
        <source>the settings file %1 is not a regular file (%2); give a file with --config</source>
        <translation>файл настроек %1 — не обычный файл (%2); укажите файл в --config</translation>
    </message>
    <message>
        <source>PathWav is empty; recordings go to %1</source>
        <translation>PathWav пуст; записи идут в %1</translation>
    </message>
    <message>
        <source>the settings file %1 is not there (%2); an empty file holds the defaults</source>
        <translation>файла настроек %1 нет (%2); пустой файл — это настройки по умолчанию</translation>
    </message>
    <message>
        <source>CountDelRotation=%1 from the command line deletes the recordings %1 days old and older; the settings file keeps %2 days</source>
        <translation>CountDelRotation=%1 из командной строки удаляет записи давностью %1 дней и старше; в файле настроек %2 дней</translation>
    </message>
</context>
</TS>
