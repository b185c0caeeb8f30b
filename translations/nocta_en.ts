<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>TForm1</name>
    <message>
        <source>Считать настройки</source>
        <translation>Read settings</translation>
    </message>
    <message>
        <source>Экспозиция</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>Уcиление</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>Гамма коррекция</source>
        <translation>Gamma correction</translation>
    </message>
    <message>
        <source>Чёткость</source>
        <translation>Sharpness</translation>
    </message>
    <message>
        <source>Уровень чёрного</source>
        <translation>Black level</translation>
    </message>
    <message>
        <source>Титры</source>
        <translation>Captions</translation>
    </message>
    <message>
        <source>Ночной режим</source>
        <translation>Night mode</translation>
    </message>
    <message>
        <source>Авто поля</source>
        <translation>Auto fields</translation>
    </message>
    <message>
        <source>Авто пиксели</source>
        <translation>Auto pixels</translation>
    </message>
    <message>
        <source>Авто cтроки</source>
        <translation>Auto lines</translation>
    </message>
    <message>
        <source>Видео Тест</source>
        <translation>Video test</translation>
    </message>
    <message>
        <source>Контрастор</source>
        <translation>Contrast boost</translation>
    </message>
    <message>
        <source>Загрузить кадр</source>
        <translation>Download frame</translation>
    </message>
    <message>
        <source>Стоп кадр</source>
        <translation>Freeze frame</translation>
    </message>
    <message>
        <source>Авто стоп</source>
        <translation>Auto stop</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Адрес камеры</source>
        <translation>Camera address</translation>
    </message>
    <message>
        <source>Найти</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Установить новый</source>
        <translation>Set new</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>Регистры AD9840</source>
        <translation>AD9840 registers</translation>
    </message>
    <message>
        <source>Усиление выборки </source>
        <translation>Sampling gain </translation>
    </message>
    <message>
        <source>Позиция</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Влево</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>Вправо</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Увеличение </source>
        <translation>Zoom </translation>
    </message>
    <message>
        <source>Режим Демо</source>
        <translation>Demo mode</translation>
    </message>
    <message>
        <source>Синхронизация</source>
        <translation>Sync</translation>
    </message>
    <message>
        <source>Автомат Interlacing</source>
        <translation>Automatic interlacing</translation>
    </message>
</context>
<context>
    <name>TForm4</name>
    <message>
        <source>Порог</source>
        <translation>Threshold</translation>
    </message>
    <message>
        <source>Количество</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>Показать превышение</source>
        <translation>Show overexposure</translation>
    </message>
</context>
<context>
    <name>TForm5</name>
    <message>
        <source>Длительность</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>256*35нс=9021нс</source>
        <translation>256*35ns=9021ns</translation>
    </message>
    <message>
        <source>Задержка</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>0 *255*255*35нс</source>
        <translation>0 *255*255*35ns</translation>
    </message>
    <message>
        <source>0 *255*35нс</source>
        <translation>0 *255*35ns</translation>
    </message>
    <message>
        <source>1 *35нс</source>
        <translation>1 *35ns</translation>
    </message>
    <message>
        <source>Задержка = 0мс 0мкс 35нс</source>
        <translation>Delay = 0ms 0us 35ns</translation>
    </message>
</context>
<context>
    <name>nocta::CameraNames</name>
    <message>
        <source>не JSON, байт %1: %2</source>
        <translation>not JSON at byte %1: %2</translation>
    </message>
    <message>
        <source>не объект JSON</source>
        <translation>not a JSON object</translation>
    </message>
    <message>
        <source>«lines» — не объект</source>
        <translation>&quot;lines&quot; is not an object</translation>
    </message>
    <message>
        <source>имена линии «%1» — не объект</source>
        <translation>the names of line &quot;%1&quot; are not an object</translation>
    </message>
</context>
<context>
    <name>nocta::Files</name>
    <message>
        <source>ни один формат изображений не имеет расширения %1</source>
        <translation>no image format has the suffix of %1</translation>
    </message>
    <message>
        <source>%1 x %2 пикселей — слишком много</source>
        <translation>%1 x %2 pixels is too large</translation>
    </message>
    <message>
        <source>нет свободного имени: %1 имён заняты</source>
        <translation>no free name: %1 names taken</translation>
    </message>
    <message>
        <source>Это папка</source>
        <translation>Is a directory</translation>
    </message>
    <message>
        <source>Не обычный файл (устройство, канал или сокет); оставлен как есть</source>
        <translation>Not a regular file (a device, a pipe or a socket); left as it is</translation>
    </message>
    <message>
        <source>Не обычный файл</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>Файл слишком велик: больше %1 МиБ, больше любого файла настроек</source>
        <translation>File too large: over %1 MiB, more than any settings file holds</translation>
    </message>
    <message>
        <source>Слишком много уровней символических ссылок</source>
        <translation>Too many levels of symbolic links</translation>
    </message>
</context>
<context>
    <name>nocta::FrameDownload</name>
    <message>
        <source>Ожидание: %1 с</source>
        <translation>Waiting: %1 s</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 мс</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>камера перестала передавать более чем на %1 в блоке %2</source>
        <translation>the camera stopped sending for over %1 in block %2</translation>
    </message>
</context>
<context>
    <name>nocta::FrameSeriesWindow</name>
    <message>
        <source>Начать</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Обзор…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>  Серия кадров</source>
        <translation>  Frame series</translation>
    </message>
    <message>
        <source> с</source>
        <translation> s</translation>
    </message>
    <message>
        <source>От начала одного кадра до начала следующего; после кадра, что шёл дольше, следующий начнётся сразу</source>
        <translation>From the start of one frame to the start of the next; after a frame that took longer, the next one starts at once</translation>
    </message>
    <message>
        <source>до остановки</source>
        <translation>until stopped</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Nocta_A&lt;адрес&gt;_&lt;дата&gt;_&lt;время&gt;_&lt;номер&gt;.bmp,
не поверх других файлов</source>
        <translation>Nocta_A&lt;address&gt;_&lt;date&gt;_&lt;time&gt;_&lt;number&gt;.bmp,
never over other files</translation>
    </message>
    <message>
        <source>Кадр каждые:</source>
        <translation>A frame every:</translation>
    </message>
    <message>
        <source>Кадров:</source>
        <translation>Frames:</translation>
    </message>
    <message>
        <source>Папка:</source>
        <translation>Folder:</translation>
    </message>
    <message>
        <source>Имена:</source>
        <translation>Names:</translation>
    </message>
    <message>
        <source>Папка %1 не принимает файлы: %2</source>
        <translation>Folder %1 does not take files: %2</translation>
    </message>
    <message>
        <source>не выбрана</source>
        <translation>none chosen</translation>
    </message>
    <message>
        <source>Последний: %1</source>
        <translation>Last: %1</translation>
    </message>
    <message>
        <source>Кадр %1 не записан: %2</source>
        <translation>Frame %1 not written: %2</translation>
    </message>
    <message>
        <source>Кадр %1: порт закрыт</source>
        <translation>Frame %1: port closed</translation>
    </message>
    <message>
        <source>Кадр %1 остановлен</source>
        <translation>Frame %1 stopped</translation>
    </message>
    <message>
        <source>Кадр %1: %2</source>
        <translation>Frame %1: %2</translation>
    </message>
    <message>
        <source>%1 из %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>Серия остановлена</source>
        <translation>Series stopped</translation>
    </message>
    <message>
        <source>Серия закончена</source>
        <translation>Series finished</translation>
    </message>
    <message>
        <source>Кадр %1: останавливается</source>
        <translation>Frame %1: stopping</translation>
    </message>
    <message>
        <source>Кадр %1: идёт загрузка</source>
        <translation>Frame %1: downloading</translation>
    </message>
    <message>
        <source>Кадр %1 ждёт: идёт обмен с камерой</source>
        <translation>Frame %1 waits: talking to the camera</translation>
    </message>
    <message>
        <source>Кадр %1 через %2 с</source>
        <translation>Frame %1 in %2 s</translation>
    </message>
    <message>
        <source>Записано: %1, не удалось: %2</source>
        <translation>Written: %1, failed: %2</translation>
    </message>
    <message>
        <source>Папка для серии</source>
        <translation>Folder for the series</translation>
    </message>
</context>
<context>
    <name>nocta::HistogramView</name>
    <message>
        <source>Логарифмическая шкала</source>
        <translation>Logarithmic scale</translation>
    </message>
    <message>
        <source>Гистограмма</source>
        <translation>Histogram</translation>
    </message>
    <message>
        <source>весь кадр, %1 × %2</source>
        <translation>whole frame, %1 × %2</translation>
    </message>
    <message>
        <source>область %1 × %2 от (%3, %4)</source>
        <translation>region %1 × %2 from (%3, %4)</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>мин %1  макс %2  среднее %3  контраст %4
у чёрного (0–15): %5   у белого (240–255): %6
резкость %7</source>
        <translation>min %1  max %2  mean %3  contrast %4
near black (0–15): %5   near white (240–255): %6
focus %7</translation>
    </message>
    <message>
        <source>Оценка кадра: без замечаний</source>
        <translation>Picture: no problems</translation>
    </message>
    <message>
        <source>Оценка кадра: %1</source>
        <translation>Picture: %1</translation>
    </message>
</context>
<context>
    <name>nocta::IniSetupStore</name>
    <message>
        <source>файл не прочитан при запуске (%1) и оставлен как есть</source>
        <translation>the file was not read at start-up (%1) and is left as it is</translation>
    </message>
</context>
<context>
    <name>nocta::LaserTiming</name>
    <message>
        <source>%1*35нс=%2нс</source>
        <translation>%1*35ns=%2ns</translation>
    </message>
    <message>
        <source> *255*255*35нс</source>
        <translation> *255*255*35ns</translation>
    </message>
    <message>
        <source> *255*35нс</source>
        <translation> *255*35ns</translation>
    </message>
    <message>
        <source> *35нс</source>
        <translation> *35ns</translation>
    </message>
    <message>
        <source>Задержка = %1мс %2мкс %3нс</source>
        <translation>Delay = %1ms %2us %3ns</translation>
    </message>
</context>
<context>
    <name>nocta::NetworkPort</name>
    <message>
        <source>нет ответа сервера имён для %1 за %2 с</source>
        <translation>no answer from the name server for %1 within %2 s</translation>
    </message>
    <message>
        <source>имя хоста %1 не найдено</source>
        <translation>host name %1 not found</translation>
    </message>
    <message>
        <source>соединение отвергнуто: порт %1 на %2 никто не слушает</source>
        <translation>connection refused: nothing listens on port %1 of %2</translation>
    </message>
    <message>
        <source>хост %1 недоступен (%2)</source>
        <translation>host %1 unreachable (%2)</translation>
    </message>
    <message>
        <source>нет соединения с %1 за %2 с</source>
        <translation>no connection to %1 within %2 s</translation>
    </message>
    <message>
        <source>сервер разорвал соединение</source>
        <translation>the server dropped the connection</translation>
    </message>
    <message>
        <source>нет соединения с %1: %2</source>
        <translation>cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>сервер не отвечает: на согласование Telnet за %1 с ничего не пришло (сервер остановлен или завис)</source>
        <translation>the server does not answer: nothing came back to the Telnet negotiation within %1 s (a stopped or hung server)</translation>
    </message>
    <message>
        <source>сервер не знает RFC 2217: нет ответа на согласование Telnet за %1 с</source>
        <translation>the server does not speak RFC 2217: no answer to the Telnet negotiation within %1 s</translation>
    </message>
    <message>
        <source>сервер не знает RFC 2217: он отказался от опции COM-порта</source>
        <translation>the server does not speak RFC 2217: it refused the COM port option</translation>
    </message>
    <message>
        <source>сервер не знает RFC 2217: подсогласование Telnet длиннее %1 байт</source>
        <translation>the server does not speak RFC 2217: a Telnet subnegotiation ran past %1 bytes</translation>
    </message>
    <message>
        <source>занят другим клиентом (сервер сказал «%1»)</source>
        <translation>in use by another client (the server said &quot;%1&quot;)</translation>
    </message>
    <message>
        <source>сервер разорвал соединение со словами «%1»</source>
        <translation>the server dropped the connection, saying &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1: сервер держит линию на %2 бод, а не на %3</source>
        <translation>%1: the server runs the line at %2 baud, not at %3</translation>
    </message>
    <message>
        <source>сервер не принял байтов за время записи</source>
        <translation>the server took no bytes within the write time-out</translation>
    </message>
    <message>
        <source>сервер нарушил протокол Telnet (подсогласование длиннее %1 байт): это не сервер RFC 2217</source>
        <translation>the server broke the Telnet protocol (a subnegotiation ran past %1 bytes): not an RFC 2217 server</translation>
    </message>
    <message>
        <source>%1: сервер закрыл соединение (остановлен или отдал порт другому клиенту)</source>
        <translation>%1: the server closed the connection (it stopped, or gave the port to another client)</translation>
    </message>
    <message>
        <source>%1: соединение потеряно: %2</source>
        <translation>%1: connection lost: %2</translation>
    </message>
    <message>
        <source>ничего после «?»: напишите ?gap=MS или уберите «?»</source>
        <translation>nothing after &apos;?&apos;: write ?gap=MS or leave it out</translation>
    </message>
    <message>
        <source>неизвестная настройка «%1» после «?»: известна только gap=MS</source>
        <translation>unknown setting &quot;%1&quot; after &apos;?&apos;: only gap=MS is known</translation>
    </message>
    <message>
        <source>gap указан дважды</source>
        <translation>gap is given twice</translation>
    </message>
    <message>
        <source>gap «%1» — не время в миллисекундах от %2 до %3</source>
        <translation>gap &quot;%1&quot; is not a time in milliseconds from %2 to %3</translation>
    </message>
    <message>
        <source>не сетевой порт: напишите rfc2217://HOST:PORT или tcp://HOST:PORT</source>
        <translation>not a network port: write rfc2217://HOST:PORT or tcp://HOST:PORT</translation>
    </message>
    <message>
        <source>после %1:// могут стоять только хост и порт</source>
        <translation>only a host and a port may follow %1://</translation>
    </message>
    <message>
        <source>нет «]» после адреса IPv6</source>
        <translation>no &apos;]&apos; after the IPv6 address</translation>
    </message>
    <message>
        <source>в имени нет хоста</source>
        <translation>no host in the name</translation>
    </message>
    <message>
        <source>адрес IPv6 пишется в скобках: %1://[%2]:PORT</source>
        <translation>an IPv6 address goes in brackets: %1://[%2]:PORT</translation>
    </message>
    <message>
        <source>нет номера порта после хоста</source>
        <translation>no port number after the host</translation>
    </message>
    <message>
        <source>порт «%1» — не число: порт от 1 до 65535</source>
        <translation>port &quot;%1&quot; is not a number: a port is 1 to 65535</translation>
    </message>
    <message>
        <source>порт %1 вне диапазона: порт от 1 до 65535</source>
        <translation>port %1 is out of range: a port is 1 to 65535</translation>
    </message>
</context>
<context>
    <name>nocta::PanelLocale</name>
    <message>
        <source>ru_RU</source>
        <extracomment>The locale whose numbers the panel shows: &quot;en_US&quot; in the English translation.</extracomment>
        <translation>en_US</translation>
    </message>
</context>
<context>
    <name>nocta::Picture</name>
    <message>
        <source>нет эталона</source>
        <translation>no baseline</translation>
    </message>
    <message>
        <source>настройки камеры не те, что у эталона: %1</source>
        <translation>the camera&apos;s settings are not the baseline&apos;s: %1</translation>
    </message>
    <message>
        <source>настройки эталона записаны, а настройки камеры при кадре неизвестны</source>
        <translation>the baseline&apos;s settings are recorded, the camera&apos;s at the frame are not known</translation>
    </message>
    <message>
        <source>другая ширина или слишком мало строк: %1</source>
        <translation>another width, or too few rows: %1</translation>
    </message>
    <message>
        <source>сам эталон негоден: %1</source>
        <translation>the baseline itself is of no use: %1</translation>
    </message>
    <message>
        <source>нет кадра прошлой проверки</source>
        <translation>no frame of a previous check</translation>
    </message>
    <message>
        <source>кадр тёмный</source>
        <translation>the picture is dark</translation>
    </message>
    <message>
        <source>кадр засвечен</source>
        <translation>the picture is bright</translation>
    </message>
    <message>
        <source>в кадре нет деталей</source>
        <translation>the picture has no detail</translation>
    </message>
    <message>
        <source>вид не тот, что у эталона</source>
        <translation>the view is not the baseline&apos;s</translation>
    </message>
    <message>
        <source>%1 %2 (у эталона %3)</source>
        <translation>%1 %2 (baseline %3)</translation>
    </message>
    <message>
        <source>кадр %1 × %2, сравниваемый %3 × %4</source>
        <translation>the frame %1 x %2, the other %3 x %4</translation>
    </message>
    <message>
        <source>кадр почти чёрный: нет света, подсветка не работает или выдержка мала</source>
        <translation>almost black: no light, the illuminator dead, or too short an exposure</translation>
    </message>
    <message>
        <source>кадр засвечен или упирается в белый</source>
        <translation>blinded, or clipped at white</translation>
    </message>
    <message>
        <source>в кадре нет деталей: объектив закрыт, залит или нет сигнала</source>
        <translation>no detail: the lens covered or sprayed, or no signal</translation>
    </message>
    <message>
        <source>резкость много ниже, чем у эталона</source>
        <translation>focus well below the baseline&apos;s</translation>
    </message>
    <message>
        <source>кадр не похож на эталон при тех же настройках</source>
        <translation>unlike the baseline, at the baseline&apos;s settings</translation>
    </message>
    <message>
        <source>тот же кадр, что при прошлой проверке: живая камера так не снимает</source>
        <translation>the same picture as at the previous check, as no live camera gives</translation>
    </message>
</context>
<context>
    <name>nocta::PortDeviceDialog</name>
    <message>
        <source>Устройство, которое открывает %1 (ключ %1 раздела [Ports] в Nocta.ini).
Последовательные порты этого компьютера:</source>
        <translation>The device that %1 opens (key %1 of the [Ports] section in Nocta.ini).
Serial ports of this computer:</translation>
    </message>
    <message>
        <source>(не найдено)</source>
        <translation>(none found)</translation>
    </message>
    <message>
        <source>Путь к устройству или сетевой порт (rfc2217://хост:порт, tcp://хост:порт):</source>
        <translation>Device path or network port (rfc2217://host:port, tcp://host:port):</translation>
    </message>
    <message>
        <source>Записать</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>nocta::PortDiagnostics</name>
    <message>
        <source>%1: нет такого устройства</source>
        <translation>%1: no such device</translation>
    </message>
    <message>
        <source>%1: доступ запрещён; добавьте своего пользователя в группу %2</source>
        <translation>%1: permission denied; add your user to the %2 group</translation>
    </message>
    <message>
        <source>%1: занят другой программой</source>
        <translation>%1: in use by another program</translation>
    </message>
    <message>
        <source>сервер порта в сети</source>
        <translation>serial server on the network</translation>
    </message>
    <message>
        <source>неверное сетевое имя: </source>
        <translation>bad network name: </translation>
    </message>
    <message>
        <source>есть</source>
        <translation>present</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>Последовательные порты этой машины:</source>
        <translation>Serial devices on this machine:</translation>
    </message>
    <message>
        <source>  не найдены</source>
        <translation>  none found</translation>
    </message>
    <message>
        <source>Имя задаётся в Nocta.ini: [Ports] COM1=/dev/ttyUSB0</source>
        <translation>Map a name in Nocta.ini: [Ports] COM1=/dev/ttyUSB0</translation>
    </message>
    <message>
        <source>или сервер порта: COM2=rfc2217://HOST:PORT (или tcp://HOST:PORT)</source>
        <translation>or a serial server: COM2=rfc2217://HOST:PORT (or tcp://HOST:PORT)</translation>
    </message>
</context>
<context>
    <name>nocta::PortsSection</name>
    <message>
        <source>устройство не указано</source>
        <translation>no device given</translation>
    </message>
    <message>
        <source>в имени устройства не может быть перевода строки</source>
        <translation>a device name cannot hold a line break</translation>
    </message>
</context>
<context>
    <name>nocta::ProfileProblem</name>
    <message>
        <source> или </source>
        <translation> or </translation>
    </message>
    <message>
        <source>файл не в формате JSON (%1)</source>
        <translation>not a JSON profile: %1</translation>
    </message>
    <message>
        <source>неизвестный ключ «%1»</source>
        <translation>unknown key &quot;%1&quot;</translation>
    </message>
    <message>
        <source>ключ «%1» указан дважды</source>
        <translation>key &quot;%1&quot; is given twice</translation>
    </message>
    <message>
        <source>нет ключа «%1»</source>
        <translation>key &quot;%1&quot; is missing</translation>
    </message>
    <message>
        <source>ключ «%1»: значение %2 не того типа, допустимо %3</source>
        <translation>key &quot;%1&quot;: %2 is of the wrong type; it takes %3</translation>
    </message>
    <message>
        <source>ключ «%1»: значение %2 вне допустимого, допустимо %3</source>
        <translation>key &quot;%1&quot;: %2 is out of range; it takes %3</translation>
    </message>
    <message>
        <source>%1, байт %2</source>
        <translation>%1 at byte %2</translation>
    </message>
    <message>
        <source>нет объекта JSON</source>
        <translation>no JSON object</translation>
    </message>
</context>
<context>
    <name>nocta::ProfileView</name>
    <message>
        <source>Профиль</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Строка</source>
        <translation>Row</translation>
    </message>
    <message>
        <source>Столбец</source>
        <translation>Column</translation>
    </message>
    <message>
        <source>%1 пикс.: мин %2  макс %3  среднее %4</source>
        <translation>%1 px: min %2  max %3  mean %4</translation>
    </message>
</context>
<context>
    <name>nocta::ScanRangeDialog</name>
    <message>
        <source>Искать камеры с адресами</source>
        <translation>Look for cameras at the addresses</translation>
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
        <source>Найти</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>nocta::ScanTableDialog</name>
    <message>
        <source> авто</source>
        <translation> auto</translation>
    </message>
    <message>
        <source>поля</source>
        <translation>fields</translation>
    </message>
    <message>
        <source>пиксели</source>
        <translation>pixels</translation>
    </message>
    <message>
        <source>строки</source>
        <translation>lines</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Экспозиция</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>Усиление</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>Гамма</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Ночной режим</source>
        <translation>Night mode</translation>
    </message>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Имя камеры можно ввести в столбце «Имя»: оно хранится для этой линии и адреса.</source>
        <translation>A camera&apos;s name can be typed in the “Name” column: it is kept for this line and address.</translation>
    </message>
    <message>
        <source>Выбрать</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>nocta::SerialPort</name>
    <message>
        <source>заблокирован другой программой (%1)</source>
        <translation>locked by another program (%1)</translation>
    </message>
    <message>
        <source>%1: устройство пропало (отключено или закрыт его дальний конец): %2</source>
        <translation>%1: the device went away (unplugged, or its far end closed): %2</translation>
    </message>
</context>
<context>
    <name>nocta::TForm1</name>
    <message>
        <source>Идёт обмен с камерой</source>
        <translation>Talking to the camera</translation>
    </message>
    <message>
        <source>Стоп кадр</source>
        <translation>Freeze frame</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Не могу прочитать файл настроек %1:
%2

Программа начнёт с настроек по умолчанию, файл останется как есть.</source>
        <translation>Cannot read the settings file %1:
%2

The program starts with the default settings and leaves the file as it is.</translation>
    </message>
    <message>
        <source>Не могу записать файл настроек %1:
%2

Закрыть программу без сохранения настроек?</source>
        <translation>Cannot write the settings file %1:
%2

Close the program without saving the settings?</translation>
    </message>
    <message>
        <source>Загрузить кадр</source>
        <translation>Download frame</translation>
    </message>
    <message>
        <source>Загрузка стоп</source>
        <translation>Stop download</translation>
    </message>
    <message>
        <source>%1 не записан: %2</source>
        <translation>%1 not written: %2</translation>
    </message>
    <message>
        <source>Не могу записать язык в Nocta.ini:
%1</source>
        <translation>Cannot write the language to Nocta.ini:
%1</translation>
    </message>
    <message>
        <source>Инженерная панель	Alt+F1</source>
        <translation>Engineering panel	Alt+F1</translation>
    </message>
    <message>
        <source>Лазер	Alt+F3</source>
        <translation>Laser	Alt+F3</translation>
    </message>
    <message>
        <source>Команда 121	Alt+F2</source>
        <translation>Command 121	Alt+F2</translation>
    </message>
    <message>
        <source>Серия кадров…</source>
        <translation>Frame series…</translation>
    </message>
    <message>
        <source>Сохранить профиль…</source>
        <translation>Save profile…</translation>
    </message>
    <message>
        <source>Применить профиль…</source>
        <translation>Apply profile…</translation>
    </message>
    <message>
        <source>Журнал обмена	Ctrl+L</source>
        <translation>Traffic log	Ctrl+L</translation>
    </message>
    <message>
        <source>Стоп кадр авто</source>
        <translation>Freeze frame auto</translation>
    </message>
    <message>
        <source>Старт кадр</source>
        <translation>Live frame</translation>
    </message>
    <message>
        <source>Скорость на сервере</source>
        <translation>Speed set by the server</translation>
    </message>
    <message>
        <source>%1: порт не принимает настройки линии (%2 бод, 8N1)</source>
        <translation>%1: the port does not take the line settings (%2 baud, 8N1)</translation>
    </message>
    <message>
        <source>Порт закрыт: %1

%2</source>
        <translation>Port closed: %1

%2</translation>
    </message>
    <message>
        <source>%1: порт пропал</source>
        <translation>%1: the port went away</translation>
    </message>
    <message>
        <source>Устройство для %1…</source>
        <translation>Device for %1…</translation>
    </message>
    <message>
        <source>Найти скорость камеры…</source>
        <translation>Find the camera&apos;s speed…</translation>
    </message>
    <message>
        <source>Поиск скорости камеры…</source>
        <translation>Looking for the camera&apos;s speed…</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Поиск скорости камеры: %1 бод</source>
        <translation>Looking for the camera&apos;s speed: %1 baud</translation>
    </message>
    <message>
        <source>Камера отвечает на скорости %1 бод.
Порт переключён на неё, камере ничего не отправлено.</source>
        <translation>The camera answers at %1 baud.
The port now uses it; nothing was sent to the camera.</translation>
    </message>
    <message>
        <source>Скорость порта %1 задаёт сервер (сетевой порт tcp://): другие скорости не проверялись.
%2</source>
        <translation>The server sets the speed of port %1 (network port tcp://): no other speed was tried.
%2</translation>
    </message>
    <message>
        <source>Камера отвечает.</source>
        <translation>The camera answers.</translation>
    </message>
    <message>
        <source>Камера не отвечает.</source>
        <translation>The camera does not answer.</translation>
    </message>
    <message>
        <source>Камера не отвечает ни на одной скорости.</source>
        <translation>The camera answers at no speed.</translation>
    </message>
    <message>
        <source>Не могу записать устройство для %1 в Nocta.ini:
%2</source>
        <translation>Cannot write the device for %1 to Nocta.ini:
%2</translation>
    </message>
    <message>
        <source>Профили настроек (*.json);;Все файлы (*)</source>
        <translation>Settings profiles (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Папка:</source>
        <translation>Folder:</translation>
    </message>
    <message>
        <source>Файл:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>Тип:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>Не могу записать профиль %1:
%2</source>
        <translation>Cannot write the profile %1:
%2</translation>
    </message>
    <message>
        <source>Не могу прочитать профиль %1:
%2</source>
        <translation>Cannot read the profile %1:
%2</translation>
    </message>
    <message>
        <source>файла нет</source>
        <translation>no such file</translation>
    </message>
    <message>
        <source>Профиль %1 не применён: %2.
Ничего не отправлено.</source>
        <translation>Profile %1 not applied: %2.
Nothing was sent.</translation>
    </message>
    <message>
        <source>Найти все камеры…</source>
        <translation>Find all cameras…</translation>
    </message>
    <message>
        <source>Поиск камер…</source>
        <translation>Looking for cameras…</translation>
    </message>
    <message>
        <source>Поиск камер: адрес %1</source>
        <translation>Looking for cameras: address %1</translation>
    </message>
    <message>
        <source>Ответ не похож на камеру (значения вне диапазонов), адреса: %1</source>
        <translation>An answer unlike a camera&apos;s (values out of range), addresses: %1</translation>
    </message>
    <message>
        <source>Камеры не найдены</source>
        <translation>No camera found</translation>
    </message>
    <message>
        <source>Найдены камеры (%1):</source>
        <translation>Cameras found (%1):</translation>
    </message>
    <message>
        <source>Имена не сохраняются: </source>
        <translation>Names are not saved: </translation>
    </message>
    <message>
        <source>Не могу прочитать файл имён камер %1:
%2

Имена не показываются и не сохраняются, файл останется как есть.</source>
        <translation>Cannot read the camera names file %1:
%2

Names are neither shown nor saved; the file stays as it is.</translation>
    </message>
    <message>
        <source>Не могу записать имя камеры в %1:
%2</source>
        <translation>Cannot write the camera&apos;s name to %1:
%2</translation>
    </message>
    <message>
        <source>Камера с адресом %1: %2</source>
        <translation>Camera at address %1: %2</translation>
    </message>
    <message>
        <source>Не могу записать адреса поиска в Nocta.ini:
%1</source>
        <translation>Cannot write the scan addresses to Nocta.ini:
%1</translation>
    </message>
</context>
<context>
    <name>nocta::TForm3</name>
    <message>
        <source>x %1  y %2  яркость %3</source>
        <translation>x %1  y %2  grey %3</translation>
    </message>
    <message>
        <source>масштаб %1 %</source>
        <translation>zoom %1 %</translation>
    </message>
    <message>
        <source> (по окну)</source>
        <translation> (fit to window)</translation>
    </message>
    <message>
        <source>строки ×2</source>
        <translation>lines ×2</translation>
    </message>
    <message>
        <source>контраст %1..%2 (%3)</source>
        <translation>contrast %1..%2 (%3)</translation>
    </message>
    <message>
        <source>мин–макс</source>
        <translation>min–max</translation>
    </message>
    <message>
        <source>область %1 × %2 от (%3, %4)</source>
        <translation>region %1 × %2 from (%3, %4)</translation>
    </message>
    <message>
        <source>минимум – максимум</source>
        <translation>minimum – maximum</translation>
    </message>
    <message>
        <source>Сохранить как…</source>
        <translation>Save as…</translation>
    </message>
    <message>
        <source>Открыть кадр…</source>
        <translation>Open frame…</translation>
    </message>
    <message>
        <source>Сравнить с…</source>
        <translation>Compare with…</translation>
    </message>
    <message>
        <source>Увеличить</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Уменьшить</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>По размеру окна</source>
        <translation>Fit to window</translation>
    </message>
    <message>
        <source>Строки ×2 (пропорции кадра)</source>
        <translation>Lines ×2 (frame proportions)</translation>
    </message>
    <message>
        <source>Растянуть контраст</source>
        <translation>Stretch contrast</translation>
    </message>
    <message>
        <source>Пределы контраста</source>
        <translation>Contrast limits</translation>
    </message>
    <message>
        <source>Гистограмма</source>
        <translation>Histogram</translation>
    </message>
    <message>
        <source>Профиль строки</source>
        <translation>Row profile</translation>
    </message>
    <message>
        <source>Профиль столбца</source>
        <translation>Column profile</translation>
    </message>
    <message>
        <source>Убрать область</source>
        <translation>Clear region</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Не могу создать файл %1</source>
        <translation>Cannot create file %1</translation>
    </message>
    <message>
        <source>Кадры (*.bmp *.png);;Все файлы (*)</source>
        <translation>Frames (*.bmp *.png);;All files (*)</translation>
    </message>
    <message>
        <source>строк в файле %1 из %2</source>
        <translation>%1 of %2 lines in the file</translation>
    </message>
    <message>
        <source>Не могу открыть кадр %1</source>
        <translation>Cannot open frame %1</translation>
    </message>
    <message>
        <source>Файл обрезан: </source>
        <translation>The file is cut short: </translation>
    </message>
    <message>
        <source>Файл кадра обрезан: %1</source>
        <translation>The frame file is cut short: %1</translation>
    </message>
    <message>
        <source>Строк в файле: %1 из %2. Недостающие строки показаны чёрными.</source>
        <translation>Lines in the file: %1 of %2. The missing lines are shown black.</translation>
    </message>
    <message>
        <source>файл обрезан: </source>
        <translation>file cut short: </translation>
    </message>
    <message>
        <source>Не могу сравнить с кадром %1</source>
        <translation>Cannot compare with frame %1</translation>
    </message>
    <message>
        <source>Кадры разного размера: %1 × %2 и %3 × %4</source>
        <translation>Frames of different sizes: %1 × %2 and %3 × %4</translation>
    </message>
    <message>
        <source>  Разность: %1 − %2</source>
        <translation>  Difference: %1 − %2</translation>
    </message>
    <message>
        <source>A − B: среднее %1  СКО %2  от %3 до %4  различаются %5 пикс. (%6 %)</source>
        <translation>A − B: mean %1  SD %2  from %3 to %4  %5 px differ (%6 %)</translation>
    </message>
    <message>
        <source>A по B: сходство %1  резкость A/B %2  изменение %3 — %4</source>
        <translation>A against B: similarity %1  focus A/B %2  change %3 — %4</translation>
    </message>
    <message>
        <source>без замечаний</source>
        <translation>no problems</translation>
    </message>
</context>
<context>
    <name>nocta::TForm4</name>
    <message>
        <source>  Nocta Авто стоп</source>
        <translation>  Nocta Auto stop</translation>
    </message>
</context>
<context>
    <name>nocta::TForm5</name>
    <message>
        <source>  Nocta Лазер</source>
        <translation>  Nocta Laser</translation>
    </message>
</context>
<context>
    <name>nocta::TrafficDecoder</name>
    <message>
        <source>запрос настроек</source>
        <translation>settings request</translation>
    </message>
    <message>
        <source>эхо линии: %1 байт</source>
        <translation>line echo: %1 bytes</translation>
    </message>
    <message>
        <source>запрос кадра</source>
        <translation>frame request</translation>
    </message>
    <message>
        <source>запрос смены скорости</source>
        <translation>speed change request</translation>
    </message>
    <message>
        <source>чтение не удалось</source>
        <translation>read failed</translation>
    </message>
    <message>
        <source>ничего</source>
        <translation>nothing</translation>
    </message>
    <message>
        <source>неполное: %1 из %2 байт</source>
        <translation>short: %1 of %2 bytes</translation>
    </message>
    <message>
        <source>[%1 байт]</source>
        <translation>[%1 bytes]</translation>
    </message>
    <message>
        <source>порт %1 открыт</source>
        <translation>port %1 opened</translation>
    </message>
    <message>
        <source>порт %1 не открылся</source>
        <translation>port %1 did not open</translation>
    </message>
    <message>
        <source>%1 бод 8N1</source>
        <translation>%1 baud 8N1</translation>
    </message>
    <message>
        <source>настройки линии %1 бод отвергнуты</source>
        <translation>line settings %1 baud refused</translation>
    </message>
    <message>
        <source>очистка обоих буферов</source>
        <translation>purge both buffers</translation>
    </message>
    <message>
        <source>шум, отброшен до затишья линии</source>
        <translation>noise, dropped until the line fell quiet</translation>
    </message>
    <message>
        <source>шум, отброшен: линия не затихла</source>
        <translation>noise, dropped: the line did not fall quiet</translation>
    </message>
    <message>
        <source>порт закрыт</source>
        <translation>port closed</translation>
    </message>
    <message>
        <source>кадр петли: %1 x %2 и пробел</source>
        <translation>loop-back frame: %1 x %2 and a blank</translation>
    </message>
    <message>
        <source> (запись не удалась: %1 из %2 байт)</source>
        <translation> (write failed: %1 of %2 bytes)</translation>
    </message>
    <message>
        <source>дальше</source>
        <translation>next</translation>
    </message>
    <message>
        <source>стоп</source>
        <translation>stop</translation>
    </message>
    <message>
        <source>повтор</source>
        <translation>resend</translation>
    </message>
    <message>
        <source>? (не ответ на блок)</source>
        <translation>? (no block answer)</translation>
    </message>
    <message>
        <source>адрес %1</source>
        <translation>address %1</translation>
    </message>
    <message>
        <source>адрес + 40h</source>
        <translation>address + 40h</translation>
    </message>
    <message>
        <source>проверка адреса неверна</source>
        <translation>address check bad</translation>
    </message>
    <message>
        <source>код скорости %1 = %2 бод</source>
        <translation>speed code %1 = %2 baud</translation>
    </message>
    <message>
        <source>код скорости %1 (неизвестен)</source>
        <translation>speed code %1 (unknown)</translation>
    </message>
    <message>
        <source>параметр %1</source>
        <translation>parameter %1</translation>
    </message>
    <message>
        <source>сумма верна</source>
        <translation>sum ok</translation>
    </message>
    <message>
        <source>сумма неверна, ожидалось %1</source>
        <translation>sum bad, %1 expected</translation>
    </message>
    <message>
        <source>открытие петли</source>
        <translation>loop-back opener</translation>
    </message>
    <message>
        <source>префикс адреса</source>
        <translation>address prefix</translation>
    </message>
    <message>
        <source>верна</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>неверна</source>
        <translation>bad</translation>
    </message>
    <message>
        <source>ответ настроек</source>
        <translation>settings reply</translation>
    </message>
    <message>
        <source>ответ настроек с неверным маркером</source>
        <translation>settings reply with a wrong marker</translation>
    </message>
    <message>
        <source>ответ настроек: %1</source>
        <translation>settings reply %1</translation>
    </message>
    <message>
        <source>начало кадра</source>
        <translation>frame start</translation>
    </message>
    <message>
        <source>неверное начало кадра</source>
        <translation>wrong frame start</translation>
    </message>
    <message>
        <source>начало кадра: %1</source>
        <translation>frame start %1</translation>
    </message>
    <message>
        <source>эхо петли верно</source>
        <translation>loop-back echo ok</translation>
    </message>
    <message>
        <source>эхо петли отличается</source>
        <translation>loop-back echo differs</translation>
    </message>
    <message>
        <source>эхо петли: %1</source>
        <translation>loop-back echo %1</translation>
    </message>
    <message>
        <source>блок %1: %2</source>
        <translation>frame block %1 %2</translation>
    </message>
    <message>
        <source>блок %1: сумма %2, пикс. %3..%4</source>
        <translation>frame block %1 sum %2, pixels %3..%4</translation>
    </message>
    <message>
        <source>остаток ответа: %1 байт пришли за %2 мс и отброшены</source>
        <translation>the rest of the reply: %1 bytes came in %2 ms and were dropped</translation>
    </message>
    <message>
        <source>ждали остаток ответа (%1 байт) %2 мс: байты всё шли, отброшено %3 байт</source>
        <translation>waited %2 ms for the rest of the reply (%1 bytes): bytes kept coming; %3 bytes dropped</translation>
    </message>
    <message>
        <source>остаток ответа неполон: %1 из %2 байт за %3 мс, затем линия затихла; отброшены</source>
        <translation>the rest of the reply came short: %1 of %2 bytes in %3 ms, then the line fell quiet; dropped</translation>
    </message>
    <message>
        <source>ждали остаток ответа (%1 байт) %2 мс: линия молчала</source>
        <translation>waited %2 ms for the rest of the reply (%1 bytes): the line stayed quiet</translation>
    </message>
</context>
<context>
    <name>nocta::TrafficLog</name>
    <message>
        <source>%1 — %2, а не обычный файл</source>
        <translation>%1 is %2, not a regular file</translation>
    </message>
    <message>
        <source>именованный канал</source>
        <translation>a named pipe</translation>
    </message>
    <message>
        <source>папка</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>устройство</source>
        <translation>a device</translation>
    </message>
    <message>
        <source>сокет</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>что-то другое</source>
        <translation>something else</translation>
    </message>
</context>
<context>
    <name>nocta::TrafficLogWindow</name>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Писать в файл…</source>
        <translation>Write to file…</translation>
    </message>
    <message>
        <source>Журнал обмена</source>
        <translation>Traffic log</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Выделить всё</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Сохранить…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>Показывать:</source>
        <translation>Show:</translation>
    </message>
    <message>
        <source>от панели к камере</source>
        <translation>from the panel to the camera</translation>
    </message>
    <message>
        <source>от камеры к панели</source>
        <translation>from the camera to the panel</translation>
    </message>
    <message>
        <source>события самого порта</source>
        <translation>events of the port itself</translation>
    </message>
    <message>
        <source>команды</source>
        <translation>commands</translation>
    </message>
    <message>
        <source>команды и запросы панели</source>
        <translation>the panel&apos;s commands and requests</translation>
    </message>
    <message>
        <source>ответы</source>
        <translation>replies</translation>
    </message>
    <message>
        <source>ответы камеры, кроме блоков кадра</source>
        <translation>the camera&apos;s replies, except frame blocks</translation>
    </message>
    <message>
        <source>блоки кадра</source>
        <translation>frame blocks</translation>
    </message>
    <message>
        <source>блоки кадра и ответы на них</source>
        <translation>frame blocks and the answers to them</translation>
    </message>
    <message>
        <source>события линии</source>
        <translation>line events</translation>
    </message>
    <message>
        <source>открытие, скорость, очистка и закрытие порта, заметки программы</source>
        <translation>opening, speed, purging and closing of the port, the program&apos;s notes</translation>
    </message>
    <message>
        <source>строк: %1</source>
        <translation>lines: %1</translation>
    </message>
    <message>
        <source>; пишется в файл </source>
        <translation>; written to file </translation>
    </message>
    <message>
        <source>; копия в файл остановлена: </source>
        <translation>; copy to file stopped: </translation>
    </message>
    <message>
        <source>записано: %1</source>
        <translation>saved: %1</translation>
    </message>
    <message>
        <source>не могу записать %1: %2</source>
        <translation>cannot write %1: %2</translation>
    </message>
    <message>
        <source>не могу писать в файл: </source>
        <translation>cannot write to file: </translation>
    </message>
    <message>
        <source>Писать в файл</source>
        <translation>Write to file</translation>
    </message>
    <message>
        <source>Текст (*.txt);;Все файлы (*)</source>
        <translation>Text (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>Сохранить журнал</source>
        <translation>Save log</translation>
    </message>
</context>
<context>
    <name>nocta::ValueLabels</name>
    <message>
        <source>0,45</source>
        <translation>0.45</translation>
    </message>
    <message>
        <source>0,7</source>
        <translation>0.7</translation>
    </message>
    <message>
        <source>Авто</source>
        <translation>auto</translation>
    </message>
    <message>
        <source>10 Mc</source>
        <translation>10 ms</translation>
    </message>
    <message>
        <source>5 Mc</source>
        <translation>5 ms</translation>
    </message>
    <message>
        <source>1 Mc</source>
        <translation>1 ms</translation>
    </message>
    <message>
        <source>500 Mkc</source>
        <translation>500 us</translation>
    </message>
    <message>
        <source>250 Mkc</source>
        <translation>250 us</translation>
    </message>
    <message>
        <source>125 Mkc</source>
        <translation>125 us</translation>
    </message>
    <message>
        <source>62 Mkc</source>
        <translation>62 us</translation>
    </message>
    <message>
        <source>32 Mkc</source>
        <translation>32 us</translation>
    </message>
    <message>
        <source>16 Mkc</source>
        <translation>16 us</translation>
    </message>
    <message>
        <source>8 Mkc</source>
        <translation>8 us</translation>
    </message>
    <message>
        <source>4 Mkc</source>
        <translation>4 us</translation>
    </message>
    <message>
        <source>2 Mkc</source>
        <translation>2 us</translation>
    </message>
    <message>
        <source>1 Mkc</source>
        <translation>1 us</translation>
    </message>
    <message>
        <source>0,5 Mkc</source>
        <translation>0.5 us</translation>
    </message>
    <message>
        <source>+%1,%2dB</source>
        <translation>+%1.%2dB</translation>
    </message>
</context>
<context>
    <name>nocta::main</name>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Не могу создать папку %1 или перейти в неё.</source>
        <translation>Cannot create or enter the folder %1.</translation>
    </message>
</context>
</TS>
