<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Language</name>
    <message>
        <source>en</source>
        <translation>zh_CN</translation>
    </message>
</context>
<context>
    <name>Profile</name>
    <message>
        <source>the profile %1 does not exist; save one from the set-up view (Save profile…)</source>
        <translation>配置文件 %1 不存在；请在设置画面中保存一个（保存配置…）</translation>
    </message>
    <message>
        <source>the profile %1 is not a regular file</source>
        <translation>配置文件 %1 不是普通文件</translation>
    </message>
    <message>
        <source>the profile %1 is larger than %2 KiB; it is not a profile</source>
        <translation>配置文件 %1 大于 %2 KiB，不是配置文件</translation>
    </message>
    <message>
        <source>the profile %1 cannot be read</source>
        <translation>无法读取配置文件 %1</translation>
    </message>
    <message>
        <source>the profile %1 is not an INI file with a [station] group</source>
        <translation>配置文件 %1 不是含 [station] 段的 INI 文件</translation>
    </message>
    <message>
        <source>the profile %1 has no [station] group</source>
        <translation>配置文件 %1 中没有 [station] 段</translation>
    </message>
    <message>
        <source>%1: unknown key &apos;%2&apos; (see &apos;man uartburn-station&apos; for the keys)</source>
        <translation>%1：未知的键“%2”（可用的键见 man uartburn-station）</translation>
    </message>
    <message>
        <source>%1: no image= given</source>
        <translation>%1：未给出 image=（固件路径）</translation>
    </message>
    <message>
        <source>%1: no image_sha256= given: a profile pins its image by its SHA-256; save the profile again from the set-up view (Save profile…)</source>
        <translation>%1：缺少 image_sha256=：配置文件用 SHA-256 锁定固件；请在设置画面中重新保存配置（保存配置…）</translation>
    </message>
    <message>
        <source>%1: image_sha256 must be the image&apos;s SHA-256 as 64 hex digits</source>
        <translation>%1：image_sha256 必须是固件的 SHA-256（64 位十六进制数）</translation>
    </message>
    <message>
        <source>%1: no ports= given</source>
        <translation>%1：未给出 ports=（串口）</translation>
    </message>
    <message>
        <source>%1: %2 must be true or false, not &apos;%3&apos;</source>
        <translation>%1：%2 必须为 true 或 false，而不是“%3”</translation>
    </message>
    <message>
        <source>%1: %2 holds a comma; put the whole value in double quotes</source>
        <translation>%1：%2 含有逗号；请用双引号括住整个值</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>a profile needs the image&apos;s SHA-256</source>
        <translation>配置文件需要固件的 SHA-256</translation>
    </message>
    <message>
        <source>cannot write the profile %1; choose a folder you may write to</source>
        <translation>无法写入配置文件 %1；请选择有写入权限的文件夹</translation>
    </message>
    <message>
        <source>the image %1 is not the one of the profile: its SHA-256 is %2, the profile expects %3; put the right image in place or save the profile again</source>
        <translation>固件 %1 与配置文件不符：其 SHA-256 为 %2，配置文件要求 %3；请换上正确的固件，或重新保存配置</translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>File Folder</source>
        <comment>Match Windows Explorer</comment>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>驱动器</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
</context>
<context>
    <name>RunProblem</name>
    <message>
        <source>no port chosen; tick at least one port</source>
        <translation>未选择串口：请至少勾选一个串口</translation>
    </message>
    <message>
        <source>no image chosen; choose the firmware image</source>
        <translation>未选择固件：请选择固件镜像</translation>
    </message>
    <message>
        <source>no connected adapter has the USB serial number %1; plug it in, or check the ports</source>
        <translation>找不到 USB 序列号为 %1 的适配器：请插上该适配器，或检查串口</translation>
    </message>
    <message>
        <source>the ports %1 and %2 are the same device (%3); give each port once</source>
        <translation>串口 %1 和 %2 是同一个设备（%3）：每个串口只能填写一次</translation>
    </message>
    <message>
        <source>the log %1 cannot hold the records (a folder, or the image itself); give the path of another file</source>
        <translation>记录文件 %1 不能用来保存记录（它是文件夹，或就是固件本身）：请另选一个文件</translation>
    </message>
    <message>
        <source>the log %1 cannot be opened for writing; check its folder and its permissions</source>
        <translation>无法打开记录文件 %1 写入：请检查其所在文件夹和权限，以及是否有另一个工位正在使用它</translation>
    </message>
    <message>
        <source>%1 needs a positive number of seconds up to %2</source>
        <translation>%1 须为大于 0、不超过 %2 的秒数</translation>
    </message>
    <message>
        <source>%1 needs a count from %2 to %3</source>
        <translation>%1 须为 %2 到 %3 之间的整数</translation>
    </message>
    <message>
        <source>%1: give 1 to %2 characters without control characters</source>
        <translation>%1：请填写 1 到 %2 个字符，不含控制字符</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot; cannot be split into a program and its arguments; check its quotes</source>
        <translation>%1“%2”无法拆分为程序和参数：请检查引号</translation>
    </message>
    <message>
        <source>%1 and %2 need %3</source>
        <translation>%1 和 %2 需要先设置 %3</translation>
    </message>
    <message>
        <source>the image %1 cannot be read: %2</source>
        <translation>无法读取固件 %1：%2</translation>
    </message>
    <message>
        <source>the image %1 cannot be read</source>
        <translation>无法读取固件 %1</translation>
    </message>
    <message>
        <source>%1 is not an image file (a folder or a device); give the image file itself</source>
        <translation>%1 不是固件文件（是文件夹或设备）：请选择固件文件本身</translation>
    </message>
    <message>
        <source>the image %1 is %2 bytes; an image for the 128 KiB flash is at most 131072 bytes</source>
        <translation>固件 %1 有 %2 字节；128 KiB 闪存的固件最多 131072 字节</translation>
    </message>
    <message>
        <source>the image %1 is a text file (Intel HEX or S-record), not a raw image; convert it to a binary image first</source>
        <translation>固件 %1 是文本格式（Intel HEX 或 S-record），不是二进制镜像：请先转换为二进制文件（.bin）</translation>
    </message>
    <message>
        <source>the image %1 has nothing to write (no non-zero byte in the blocks written)</source>
        <translation>固件 %1 没有可写入的内容（写入区域内全为零）</translation>
    </message>
    <message>
        <source>the serial list</source>
        <translation>序列号列表</translation>
    </message>
    <message>
        <source>the serial state file</source>
        <translation>序列号状态文件</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>未知选项 %1</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 需要给出一个值</translation>
    </message>
    <message>
        <source>%1 takes no value</source>
        <translation>%1 不带值</translation>
    </message>
    <message>
        <source>%1 is given twice; give it once</source>
        <translation>%1 给出了两次：只能给一次</translation>
    </message>
    <message>
        <source>%1 takes one of %3, not &apos;%2&apos;</source>
        <translation>%1 只能取 %3 之一，不能是“%2”</translation>
    </message>
    <message>
        <source>--profile holds the ports, the image and the settings; give none of them beside it</source>
        <translation>--profile 已包含串口、固件和各项设置：使用它时不要再另外给出这些</translation>
    </message>
    <message>
        <source>no --port given; give at least one port</source>
        <translation>未给出 --port：请至少给出一个串口</translation>
    </message>
    <message>
        <source>exactly one image file is needed, not %1</source>
        <translation>需要且只需要一个固件文件，现在给出了 %1 个</translation>
    </message>
    <message>
        <source>%1 &apos;%2&apos; is no port: give the port&apos;s name or path as it is, without control characters</source>
        <translation>%1“%2”不是可用的串口：请按原样给出串口名或路径，不要含控制字符</translation>
    </message>
    <message>
        <source>%1: give %2 as well</source>
        <translation>%1：还需要同时给出 %2</translation>
    </message>
    <message>
        <source>%1 needs either %2 or %3</source>
        <translation>%1 需要 %2 或 %3 其中之一</translation>
    </message>
    <message>
        <source>give either %1 or %2, not both</source>
        <translation>%1 和 %2 只能给出其中一个</translation>
    </message>
    <message>
        <source>%1 needs a flash offset (decimal or 0x hex), not &apos;%2&apos;</source>
        <translation>%1 需要闪存偏移地址（十进制，或以 0x 开头的十六进制），“%2”不是</translation>
    </message>
    <message>
        <source>the serial value at %1 (%2 bytes) must lie in blocks %3 to %4, the only ones a download writes</source>
        <translation>位于 %1 的序列号（%2 字节）必须在数据块 %3 到 %4 之内，只有这些数据块会被写入</translation>
    </message>
    <message>
        <source>%1 needs %2 (or %3, beside which the state is kept): without it a value could go into two boards</source>
        <translation>%1 需要 %2（或 %3，状态文件会保存在记录文件旁边）：否则同一个序列号可能写入两块电路板</translation>
    </message>
    <message>
        <source>%1 %2 is also the log or the serial list; give it a file of its own</source>
        <translation>%1 %2 同时也是记录文件或序列号列表：请给它一个单独的文件</translation>
    </message>
    <message>
        <source>%1 %2 is also %3; give the records a file of their own</source>
        <translation>%1 %2 同时也是 %3：请为记录另给一个单独的文件</translation>
    </message>
    <message>
        <source>%1: unknown serial format &apos;%2&apos;; use u32le, u32be, u64le, ascii:N or hex:N</source>
        <translation>%1：未知的序列号格式“%2”：可用的格式为 u32le、u32be、u64le、ascii:N 或 hex:N</translation>
    </message>
    <message>
        <source>%1: the width in &apos;%2&apos; must be from 1 to %3</source>
        <translation>%1：“%2”中的位数必须在 1 到 %3 之间</translation>
    </message>
    <message>
        <source>%1 &apos;%2&apos; is no serial value (a decimal number or 0x hex)</source>
        <translation>%1“%2”不是可用的序列号（应为十进制数，或以 0x 开头的十六进制数）</translation>
    </message>
    <message>
        <source>%1 %2 does not fit the serial format (at most %3)</source>
        <translation>%1 %2 超出了序列号格式的范围（最大为 %3）</translation>
    </message>
    <message>
        <source>%1 &apos;%2&apos; has %3 bytes; the serial format takes %4</source>
        <translation>%1“%2”有 %3 个字节：该序列号格式需要 %4 个字节</translation>
    </message>
    <message>
        <source>%1 %2 is below %3 %4; the range runs from the start up to the end</source>
        <translation>%1 %2 小于 %3 %4：范围应从起始值到结束值</translation>
    </message>
    <message>
        <source>%1: this build has no database client</source>
        <translation>%1：此版本不含数据库客户端</translation>
    </message>
    <message>
        <source>%1 %2 is not a regular file; give the path of a file</source>
        <translation>%1 %2 不是普通文件：请给出一个文件的路径</translation>
    </message>
    <message>
        <source>%1 %2 cannot be read; check its permissions</source>
        <translation>无法读取%1 %2：请检查其权限</translation>
    </message>
    <message>
        <source>%1 %2 is larger than %3 bytes; is it the right file?</source>
        <translation>%1 %2 大于 %3 字节：请确认文件是否正确</translation>
    </message>
    <message>
        <source>the serial state file %1 is a symbolic link to nothing; give the state file itself</source>
        <translation>序列号状态文件 %1 是指向不存在目标的符号链接：请给出状态文件本身</translation>
    </message>
    <message>
        <source>the serial list %1 does not exist</source>
        <translation>序列号列表 %1 不存在</translation>
    </message>
    <message>
        <source>the serial list %1, line %2: &apos;%3&apos; is no serial value of the format</source>
        <translation>序列号列表 %1 第 %2 行：“%3”不是该格式可用的序列号</translation>
    </message>
    <message>
        <source>the serial list %1 gives one value on lines %2 and %3; every value goes into one board only</source>
        <translation>序列号列表 %1 的第 %2 行和第 %3 行是同一个值：每个值只能写入一块电路板</translation>
    </message>
    <message>
        <source>the serial list %1 is not the one the state file %2 counts: values given out have changed; only append to a list, or give a new list a state file of its own</source>
        <translation>序列号列表 %1 与状态文件 %2 记录的不一致：已发出的值被改动过。列表只能在末尾追加，新列表请使用新的状态文件</translation>
    </message>
    <message>
        <source>the serial state file %1 is missing, but the log %2 already holds values this run would give again (the highest: %3); put the state file back</source>
        <translation>序列号状态文件 %1 不存在，但记录文件 %2 中已有本次会重复发出的序列号（最大为 %3）：请放回状态文件</translation>
    </message>
    <message>
        <source>the serial state file %1 cannot be saved; check its folder and the free space</source>
        <translation>无法保存序列号状态文件 %1：请检查其所在文件夹和磁盘剩余空间</translation>
    </message>
    <message>
        <source>the serial state file %1 was moved or removed while the station runs; put it back</source>
        <translation>序列号状态文件 %1 在工位运行中被移走或删除：请将其放回</translation>
    </message>
    <message>
        <source>the serial state file %1 was replaced by another file; put the station&apos;s own state file back</source>
        <translation>序列号状态文件 %1 被另一个文件替换：请放回本工位自己的状态文件</translation>
    </message>
    <message>
        <source>the serial state file %1 was replaced by an older copy (version %2; the stations have written %3); put the latest state file back</source>
        <translation>序列号状态文件 %1 被替换成了旧的副本（版本 %2，工位已写到版本 %3）：请放回最新的状态文件</translation>
    </message>
    <message>
        <source>the serial state file %1 was edited while the station runs; put the station&apos;s own state file back</source>
        <translation>序列号状态文件 %1 在工位运行中被修改：请放回本工位自己的状态文件</translation>
    </message>
    <message>
        <source>the serial state file %1 is damaged; give this run a state file of its own</source>
        <translation>序列号状态文件 %1 已损坏：请为本次运行另给一个状态文件</translation>
    </message>
    <message>
        <source>%1 is not a serial state file of this tool; give this run a state file of its own</source>
        <translation>%1 不是本工具的序列号状态文件：请为本次运行另给一个状态文件</translation>
    </message>
    <message>
        <source>the serial state file %1 counts another kind of values (a range, not a list, or the other way round); give this run a state file of its own</source>
        <translation>序列号状态文件 %1 记录的是另一种序列号来源（范围与列表不符）：请为本次运行另给一个状态文件</translation>
    </message>
    <message>
        <source>the lock file %1 of the serial state cannot be taken; check its folder and its permissions</source>
        <translation>无法锁定序列号状态的锁文件 %1：请检查其所在文件夹和权限</translation>
    </message>
    <message>
        <source>the log %1 cannot be read to see which serial values it holds</source>
        <translation>无法读取记录文件 %1，因而无法确认其中已有哪些序列号</translation>
    </message>
    <message>
        <source>no serial value left: the range %1 to %2 (state file %3) is used up; set the next range</source>
        <translation>序列号已用完：范围 %1 到 %2（状态文件 %3）已全部发出，请设置下一段范围</translation>
    </message>
    <message>
        <source>no serial value left: all %2 values of the list %1 are given out; append values to it</source>
        <translation>序列号已用完：列表 %1 中的 %2 个值已全部发出，请在列表末尾追加新值</translation>
    </message>
    <message>
        <source>no serial value left: the pool %1 of the line database is used up; add values to it</source>
        <translation>序列号已用完：产线数据库的序列号池 %1 已用完，请向池中补充序列号</translation>
    </message>
    <message>
        <source>the serial value %1 cannot be written: the rest of its block %2 is empty, so a download skips the block; put the value where its block has a non-zero byte</source>
        <translation>序列号 %1 无法写入：它所在的数据块 %2 其余部分全为零，下载时会跳过该块。请把序列号放在含有非零字节的数据块中</translation>
    </message>
    <message>
        <source>the result hook&apos;s program %1 cannot be run (missing, not a file or not executable); give its path</source>
        <translation>结果脚本的程序 %1 无法运行（不存在、不是文件或没有执行权限）：请给出其路径</translation>
    </message>
    <message>
        <source>the line database cannot be reached and no value of the pool %1 is in hand; check the network and the database</source>
        <translation>无法连接产线数据库，手头也没有序列号池 %1 的值：请检查网络和数据库</translation>
    </message>
    <message>
        <source>the serial format %1 is not the format of the pool %2 (%3); give %3 or leave the format out</source>
        <translation>序列号格式 %1 与序列号池 %2 的格式（%3）不符：请改为 %3，或不填格式</translation>
    </message>
    <message>
        <source>the line database (%1) cannot be reached; check the network, the server and the connection string</source>
        <translation>产线数据库（%1）无法连接：请检查网络、服务器和连接串</translation>
    </message>
    <message>
        <source>the line database (%1) refuses the login; check the user, its password (in ~/.pgpass) and the server&apos;s pg_hba.conf</source>
        <translation>产线数据库（%1）拒绝登录：请检查用户名、密码（~/.pgpass）和服务器的 pg_hba.conf</translation>
    </message>
    <message>
        <source>the line database (%1) refuses the TLS connection that sslmode asks for; check the server&apos;s certificate and the CA file (sslrootcert)</source>
        <translation>产线数据库（%1）拒绝 sslmode 要求的加密连接：请检查服务器的证书和根证书文件（sslrootcert）</translation>
    </message>
    <message>
        <source>the line database (%1) does not let this login do it; give the login the station role</source>
        <translation>产线数据库（%1）不允许此登录执行该操作：请为此登录授予工位角色</translation>
    </message>
    <message>
        <source>the line database (%1) answers too slowly; check the server</source>
        <translation>产线数据库（%1）应答太慢：请检查服务器</translation>
    </message>
    <message>
        <source>the line database (%1) holds no uartburn schema (this program knows version %2); set it up with uartburn-cli --database CONNINFO --db-setup</source>
        <translation>产线数据库（%1）中没有 uartburn 数据库结构（本程序为第 %2 版）：请用 uartburn-cli --database CONNINFO --db-setup 建立</translation>
    </message>
    <message>
        <source>the line database (%1) holds uartburn schema version %2; this program knows version %3: upgrade it with uartburn-cli --database CONNINFO --db-setup</source>
        <translation>产线数据库（%1）的 uartburn 数据库结构为第 %2 版，本程序为第 %3 版：请用 uartburn-cli --database CONNINFO --db-setup 升级</translation>
    </message>
    <message>
        <source>the line database (%1) holds uartburn schema version %2; this program knows version %3: use the uartburn that set it up, or a newer one</source>
        <translation>产线数据库（%1）的 uartburn 数据库结构为第 %2 版，本程序为第 %3 版：请使用建立它的 uartburn 或更新的版本</translation>
    </message>
    <message>
        <source>the line database (%1) lacks a table or function of its schema; set it up again with uartburn-cli --database CONNINFO --db-setup</source>
        <translation>产线数据库（%1）缺少其结构中的表或函数：请用 uartburn-cli --database CONNINFO --db-setup 重新建立</translation>
    </message>
    <message>
        <source>%1 needs the line database: give %2 (or the environment&apos;s %3)</source>
        <translation>%1 需要产线数据库：请给出 %2（或环境变量 %3）</translation>
    </message>
    <message>
        <source>%1 is empty; give a connection string such as service=line3</source>
        <translation>%1 为空：请给出连接串，例如 service=line3</translation>
    </message>
    <message>
        <source>the line database (%2) has no serial pool named %1; create it with uartburn-cli --db-setup --pool, or check the pool&apos;s name</source>
        <translation>产线数据库（%2）中没有名为 %1 的序列号池：请用 uartburn-cli --db-setup --pool 建立，或检查序列号池的名称</translation>
    </message>
    <message>
        <source>the serial lease %1 is damaged; move it away only after checking that no board holds its values</source>
        <translation>序列号租约文件 %1 已损坏：确认没有电路板持有其中的值后再将其移走</translation>
    </message>
    <message>
        <source>the serial lease %1 cannot be saved; check its folder and the free space</source>
        <translation>序列号租约文件 %1 无法保存：请检查其所在文件夹和剩余空间</translation>
    </message>
    <message>
        <source>&apos;%1&apos; cannot be a pool&apos;s name: 1 to 64 letters, digits, &apos;-&apos;, &apos;_&apos; and &apos;.&apos;</source>
        <translation>“%1”不能用作序列号池的名称：名称为 1 到 64 个字母、数字、“-”、“_”或“.”</translation>
    </message>
    <message>
        <source>a pool named %1 exists already (%2 %3 values); give the new one another name</source>
        <translation>已有名为 %1 的序列号池（%2 个 %3 值）：请为新池另取名称</translation>
    </message>
    <message>
        <source>the serial list %1 is larger than %2 MiB; split it</source>
        <translation>序列号列表 %1 大于 %2 兆字节：请拆分</translation>
    </message>
    <message>
        <source>the serial list %1 holds no value</source>
        <translation>序列号列表 %1 中没有值</translation>
    </message>
    <message>
        <source>%1 is not a file; give a station&apos;s log</source>
        <translation>%1 不是文件：请给出工位的日志</translation>
    </message>
    <message>
        <source>the log %1 cannot be read</source>
        <translation>日志 %1 无法读取</translation>
    </message>
    <message>
        <source>the log %1, line %2: the serial %3 is not of the pool&apos;s format %4</source>
        <translation>日志 %1 第 %2 行：序列号 %3 不是序列号池的格式 %4</translation>
    </message>
    <message>
        <source>%1 holds a password; put it in ~/.pgpass or a service file, not in a profile</source>
        <translation>%1 中含有密码：请将密码放在 ~/.pgpass 或服务文件中，不要写进配置文件</translation>
    </message>
</context>
<context>
    <name>SetupView</name>
    <message>
        <source>serial %1</source>
        <translation>序列号 %1</translation>
    </message>
</context>
<context>
    <name>SlotTile</name>
    <message>
        <source>press Enter or click</source>
        <translation>按回车键​或点击继续</translation>
    </message>
    <message>
        <source>passed %1 · rejected %2</source>
        <translation>通过 %1 · 不良 %2</translation>
    </message>
    <message>
        <source>WAITING</source>
        <translation>等待</translation>
    </message>
    <message>
        <source>TAKE OUT</source>
        <translation>请取下</translation>
    </message>
    <message>
        <source>waiting for a board</source>
        <translation>等待​放入电路板</translation>
    </message>
    <message>
        <source>FLASHING</source>
        <translation>烧录中</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>剩余 %1</translation>
    </message>
    <message>
        <source>attempt %1 of %2</source>
        <translation>第 %1/%2 次尝试</translation>
    </message>
    <message>
        <source>board #%1, attempt %2 of %3</source>
        <translation>#%1，第 %2/%3 次尝试</translation>
    </message>
    <message>
        <source>PASSED</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>#%1 — remove the board</source>
        <translation>#%1 — 请取下电路板</translation>
    </message>
    <message>
        <source>FAILED</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>retrying, attempt %1 of %2</source>
        <translation>正在重试（第 %1/%2 次）</translation>
    </message>
    <message>
        <source>PAUSED</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>NO PORT</source>
        <translation>无串口</translation>
    </message>
    <message>
        <source>NOT RECORDED</source>
        <translation>未记录</translation>
    </message>
    <message>
        <source>records cannot be saved: %1</source>
        <translation>记录无法保存：%1</translation>
    </message>
    <message>
        <source>STOPPED</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>adapter %1</source>
        <translation>适配器 %1</translation>
    </message>
    <message>
        <source>S/N %1</source>
        <translation>序列号 %1</translation>
    </message>
    <message>
        <source>DONE</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>the count is reached</source>
        <translation>已达目标数量</translation>
    </message>
    <message>
        <source>result hook of #%1 was too slow (%2 s)</source>
        <translation>#%1 的结果脚本超时（%2 秒）</translation>
    </message>
    <message>
        <source>result hook of #%1 failed: exit code %2</source>
        <translation>#%1 的结果脚本失败：退出码 %2</translation>
    </message>
    <message>
        <source>result hook of #%1 did not run: %2</source>
        <translation>#%1 的结果脚本​未能运行：%2</translation>
    </message>
    <message>
        <source>once</source>
        <translation>1 次</translation>
    </message>
    <message>
        <source>%1 times</source>
        <translation>%1 次</translation>
    </message>
    <message>
        <source>the attempt failed</source>
        <translation>本次烧录失败</translation>
    </message>
    <message>
        <source>waiting for the result hook</source>
        <translation>等待​结果脚本​完成</translation>
    </message>
    <message>
        <source>the reader of the events is behind</source>
        <translation>事件读取程序​处理不及，请稍候</translation>
    </message>
    <message>
        <source> (a loader announces but does not answer the start command, %1 in a row)</source>
        <translation>（有电路板​握手​但不响应​启动命令，已连续 %1）</translation>
    </message>
    <message>
        <source>the port&apos;s name now belongs to another adapter; put the slot&apos;s adapter back</source>
        <translation>该串口名​现属于​另一个适配器：请把​本通道的适配器​插回原处</translation>
    </message>
    <message>
        <source>%1 failed attempts (last: %2): replace the board</source>
        <translation>连续 %1 次烧录失败（最后一次：%2）：请更换电路板</translation>
    </message>
    <message>
        <source>a loader announces but does not answer the start command (%1 in a row): check the board</source>
        <translation>电路板握手​但不响应​启动命令（已连续 %1）：请检查电路板</translation>
    </message>
    <message>
        <source>the result hook failed</source>
        <translation>结果脚本失败</translation>
    </message>
    <message>
        <source>no serial value can be given; check the serial settings</source>
        <translation>没有可用的​序列号：请检查​序列号设置</translation>
    </message>
    <message>
        <source>the database is unreachable since %1 and no serial value is left in the lease; goes on by itself once the database is back</source>
        <translation>数据库自 %1 起无法连接，租约中已无序列号；数据库恢复后自动继续</translation>
    </message>
    <message>
        <source>the port cannot be opened</source>
        <translation>串口无法打开</translation>
    </message>
    <message>
        <source>synchronisation</source>
        <translation>握手同步</translation>
    </message>
    <message>
        <source>start command</source>
        <translation>启动命令</translation>
    </message>
    <message>
        <source>second start command</source>
        <translation>第二次启动命令</translation>
    </message>
    <message>
        <source>block %1 select</source>
        <translation>数据块 %1 选择</translation>
    </message>
    <message>
        <source>block %1 chunk %2</source>
        <translation>数据块 %1 第 %2 包</translation>
    </message>
    <message>
        <source>block %1 check</source>
        <translation>数据块 %1 校验</translation>
    </message>
    <message>
        <source>finish command</source>
        <translation>完成命令</translation>
    </message>
    <message>
        <source>end command</source>
        <translation>结束命令</translation>
    </message>
    <message>
        <source>no reply (timeout)</source>
        <translation>无应答（超时）</translation>
    </message>
    <message>
        <source>reply with a bad CRC</source>
        <translation>应答校验（CRC）错误</translation>
    </message>
    <message>
        <source>another transaction in progress</source>
        <translation>上一次通信​尚未结束</translation>
    </message>
    <message>
        <source>port closed</source>
        <translation>串口已关闭</translation>
    </message>
    <message>
        <source>device status 0x%1</source>
        <translation>设备返回状态 0x%1</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>stopped during synchronisation</source>
        <translation>握手同步时​已停止</translation>
    </message>
    <message>
        <source>stopped before block %1</source>
        <translation>在数据块 %1 之前停止</translation>
    </message>
    <message>
        <source>%1: stopped</source>
        <translation>%1：已停止</translation>
    </message>
    <message>
        <source>synchronisation timed out</source>
        <translation>握手同步超时</translation>
    </message>
    <message>
        <source>block %1: check value mismatch</source>
        <translation>数据块 %1：校验值不符</translation>
    </message>
    <message>
        <source>block %1: check reply too short to hold a value</source>
        <translation>数据块 %1：校验应答过短，缺少校验值</translation>
    </message>
    <message>
        <source>%1: the port went away</source>
        <translation>%1：串口断开</translation>
    </message>
    <message>
        <source>port error</source>
        <translation>串口错误</translation>
    </message>
    <message>
        <source>error</source>
        <translation>程序内部错误</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>records cannot be saved: fix the disk or folder of the log</source>
        <translation>记录无法保存：请检查​记录文件​所在的​磁盘或文件夹</translation>
    </message>
    <message>
        <source>%1 cannot be started</source>
        <translation>无法启动 %1</translation>
    </message>
    <message>
        <source>it was ended by a signal</source>
        <translation>被信号终止</translation>
    </message>
    <message>
        <source>it did not end normally</source>
        <translation>未正常结束</translation>
    </message>
    <message>
        <source>the log cannot be written</source>
        <translation>记录文件​无法写入</translation>
    </message>
    <message>
        <source>%1: the port went away: the line was hung up</source>
        <translation>%1：串口断开（线路已挂断）</translation>
    </message>
    <message>
        <source>%1 records wait for the database; no new board until they are in</source>
        <translation>%1 条记录​等待发送到​数据库；发送完成前​请勿放入​新电路板</translation>
    </message>
    <message>
        <source>looking for a board left in the fixture</source>
        <translation>正在检查​夹具中​是否留有​电路板</translation>
    </message>
    <message>
        <source>a board was in the fixture at the start: take it out, then place the next one</source>
        <translation>启动时​夹具中​已有电路板：请取出，再放入下一块</translation>
    </message>
    <message>
        <source>the last boards of %1 are being flashed on other slots</source>
        <translation>目标 %1 片的​最后几片​正在​其他通道​烧录</translation>
    </message>
    <message>
        <source>the last places of %1 are held by other slots waiting for their boards (a passed board to be taken out, its result hook, a new board): no board is needed here</source>
        <translation>目标 %1 片的​剩余名额​已由​其他通道​占用，它们在等待​各自的电路板（取下​已通过的板、结果脚本​或放入新板）：本通道无需放板</translation>
    </message>
    <message>
        <source>the port went away: the line was hung up; check the board&apos;s connection and the USB cable</source>
        <translation>串口已断开：线路已挂断；请检查电路板连接和 USB 线</translation>
    </message>
    <message>
        <source>the port went away; check the USB cable and the adapter</source>
        <translation>串口已断开；请检查 USB 线和适配器</translation>
    </message>
    <message>
        <source>press Start to go on</source>
        <translation>按开始继续</translation>
    </message>
    <message>
        <source>a board in the fixture answered, then went quiet: take it out, then place the next one</source>
        <translation>夹具中的​电路板​应答后​不再响应：请取出，再放入下一块</translation>
    </message>
    <message>
        <source>%1,
%2</source>
        <translation>%1，%2</translation>
    </message>
    <message>
        <source>S/N</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>the database is unreachable since %1 and no serial value can be taken meanwhile; goes on by itself once the database is back</source>
        <translation>数据库自 %1 起无法连接，在此期间本通道无法取得序列号；数据库恢复后自动继续</translation>
    </message>
</context>
<context>
    <name>StationHeader</name>
    <message>
        <source>%1: the adapter&apos;s latency timer is %2 ms and cannot be lowered, so a download takes about twice as long; install the tool&apos;s udev rule (60-uartburn.rules), which sets it to 1 ms, then plug the adapter in again</source>
        <translation>%1：适配器的延迟定时器为 %2 ms，且无法调低，每片烧录时间约为正常的两倍；请安装本工具的 udev 规则（60-uartburn.rules，会将其设为 1 ms），然后重新插拔适配器</translation>
    </message>
    <message>
        <source>the station wrote a note to its standard error (the terminal or the journal)</source>
        <translation>工位有一条提示已写入标准错误输出（终端或系统日志）</translation>
    </message>
    <message>
        <source>the log cannot be written</source>
        <translation>记录文件​无法写入</translation>
    </message>
    <message>
        <source>warning: serial %1 is all %2 bytes, which reads like blank or erased flash; leave it out of the range or list</source>
        <translation>注意：序列号 %1 的字节全为 %2，看起来像空白或已擦除的闪存，请把它从范围或列表中去掉</translation>
    </message>
    <message>
        <source>serial %1 was taken for board #%3 on %2 at %4 and never recorded: check that board</source>
        <translation>序列号 %1 于 %4 分配给 %2 的 #%3 电路板，但没有记录：请检查该电路板</translation>
    </message>
    <message>
        <source>serial %1 was taken for %2 at %3 and never recorded: check that board</source>
        <translation>序列号 %1 于 %3 分配给 %2，但没有记录：请检查该电路板</translation>
    </message>
    <message>
        <source>a result hook&apos;s line cannot be saved yet (%1); it is kept and saved before the next record</source>
        <translation>结果脚本的记录行暂时无法保存（%1）：已保留，将在下一条记录之前保存</translation>
    </message>
    <message>
        <source>the line of the rejected serial %1 cannot be saved yet (%2); it is kept and saved before the next record</source>
        <translation>不良序列号 %1 的记录行暂时无法保存（%2）：已保留，将在下一条记录之前保存</translation>
    </message>
    <message>
        <source>the line of the unaccounted serial %1 cannot be saved yet (%2); it is kept and saved before the next record</source>
        <translation>去向不明的序列号 %1 的记录行暂时无法保存（%2）：已保留，将在下一条记录之前保存</translation>
    </message>
    <message>
        <source>stopped: waiting up to %1 s for %2 result hooks to end</source>
        <translation>已停止：正在等待 %2 个结果脚本结束（最多 %1 秒）</translation>
    </message>
    <message>
        <source>warning: %1 cannot be removed; remove it, or a crash of this run may go unseen at the next start</source>
        <translation>注意：无法删除 %1：请手动删除，否则本次运行若意外中断，下次启动时可能无法察觉</translation>
    </message>
    <message>
        <source>the result hooks have ended</source>
        <translation>结果脚本已全部结束</translation>
    </message>
</context>
<context>
    <name>StationStart</name>
    <message>
        <source>uartburn station</source>
        <translation>烧录工位</translation>
    </message>
    <message>
        <source>The station cannot start:</source>
        <translation>工位无法启动：</translation>
    </message>
</context>
<context>
    <name>SystemError</name>
    <message>
        <source>system error %1</source>
        <translation>系统错误 %1</translation>
    </message>
    <message>
        <source>pid %1</source>
        <translation>进程 %1</translation>
    </message>
    <message>
        <source>pid %1 (%2)</source>
        <translation>进程 %1（%2）</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>no such device</source>
        <translation>设备不存在</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>没有访问权限</translation>
    </message>
    <message>
        <source>the device is busy</source>
        <translation>设备忙</translation>
    </message>
    <message>
        <source>no space left on the disk</source>
        <translation>磁盘空间已满</translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation>磁盘为只读</translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation>读写错误</translation>
    </message>
    <message>
        <source>the line was hung up</source>
        <translation>线路已挂断</translation>
    </message>
    <message>
        <source>the port is held by another program</source>
        <translation>串口被其他程序占用</translation>
    </message>
    <message>
        <source>no such device; check the adapter and its USB cable</source>
        <translation>设备不存在：请检查适配器和 USB 线</translation>
    </message>
    <message>
        <source>permission denied; have the administrator add this user to the serial ports&apos; group (dialout), then log in again</source>
        <translation>没有访问权限：请管理员把本用户加入串口用户组（dialout）后重新登录</translation>
    </message>
    <message>
        <source>the port is held by another program; close that program and try again</source>
        <translation>串口被其他程序占用：请关闭该程序后重试</translation>
    </message>
    <message>
        <source>the port is held by another program (%1); close that program and try again</source>
        <translation>串口被其他程序占用（%1）：请关闭该程序后重试</translation>
    </message>
    <message>
        <source>the device is busy, opened by another program; close that program and try again</source>
        <translation>设备忙，已被其他程序独占：请关闭该程序后重试</translation>
    </message>
    <message>
        <source>the device is busy, opened by another program (%1); close that program and try again</source>
        <translation>设备忙，已被其他程序独占（%1）：请关闭该程序后重试</translation>
    </message>
    <message>
        <source>the system gave no reason</source>
        <translation>系统未给出原因</translation>
    </message>
    <message>
        <source>cannot open the port: %1</source>
        <translation>无法打开串口：%1</translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation>无法打开 %1：%2</translation>
    </message>
    <message>
        <source>%1; fix the disk or folder of the log</source>
        <translation>%1：请检查记录文件所在的磁盘或文件夹</translation>
    </message>
    <message>
        <source>%1 (system error %2)</source>
        <translation>%1（系统错误 %2）</translation>
    </message>
</context>
<context>
    <name>uartburn::stationui::OperatorView</name>
    <message>
        <source>is empty</source>
        <translation>为空</translation>
    </message>
    <message>
        <source>holds a control character</source>
        <translation>含有控制字符</translation>
    </message>
    <message>
        <source>is longer than %1 characters</source>
        <translation>超过 %1 个字符</translation>
    </message>
    <message>
        <source>%1 %2: give 1 to %3 characters without control characters</source>
        <translation>%1%2：请填写 1 到 %3 个字符，不含控制字符</translation>
    </message>
    <message>
        <source>Who flashes, and for which lot?</source>
        <translation>请扫描操作员、批次和工单</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>操作员</translation>
    </message>
    <message>
        <source>Lot</source>
        <translation>批次</translation>
    </message>
    <message>
        <source>Work order</source>
        <translation>工单</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>is not valid UTF-8 (a scanner or terminal set to another character set?)</source>
        <translation>不是有效的 UTF-8 编码（扫码枪或终端的字符集设置不对？）</translation>
    </message>
</context>
<context>
    <name>uartburn::stationui::SetupView</name>
    <message>
        <source>no port chosen; tick at least one port</source>
        <translation>未选择串口：请至少勾选一个串口</translation>
    </message>
    <message>
        <source>no image chosen; choose the firmware image</source>
        <translation>未选择固件：请选择固件镜像</translation>
    </message>
    <message>
        <source>Firmware image</source>
        <translation>固件镜像</translation>
    </message>
    <message>
        <source>Log file</source>
        <translation>记录文件</translation>
    </message>
    <message>
        <source>Save profile</source>
        <translation>保存配置</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>固件</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>选择…</translation>
    </message>
    <message>
        <source>Ports</source>
        <translation>串口</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Settle time (s)</source>
        <translation>稳定时间（秒）</translation>
    </message>
    <message>
        <source>Attempts per board</source>
        <translation>每块板尝试次数</translation>
    </message>
    <message>
        <source>Station id</source>
        <translation>工位编号</translation>
    </message>
    <message>
        <source>the host name</source>
        <translation>主机名</translation>
    </message>
    <message>
        <source>Beep on failures and paused slots</source>
        <translation>失败或通道暂停时发出提示音</translation>
    </message>
    <message>
        <source>Locked: operators cannot change the settings</source>
        <translation>锁定：操作员不能更改设置</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Save profile…</source>
        <translation>保存配置…</translation>
    </message>
    <message>
        <source>Ask for the operator, lot and work order at Start</source>
        <translation>开始时询问操作员、批次和工单</translation>
    </message>
    <message>
        <source>Boards to make</source>
        <translation>目标数量</translation>
    </message>
    <message>
        <source>no limit</source>
        <translation>不限</translation>
    </message>
    <message>
        <source>Images (*.bin);;All files (*)</source>
        <translation>固件镜像 (*.bin);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Logs (*.jsonl);;All files (*)</source>
        <translation>记录文件 (*.jsonl);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Profiles (*.ini)</source>
        <translation>配置文件 (*.ini)</translation>
    </message>
    <message>
        <source>Open profile</source>
        <translation>打开配置</translation>
    </message>
    <message>
        <source>Opened the profile %1</source>
        <translation>已打开配置 %1</translation>
    </message>
    <message>
        <source>Saved the profile %1</source>
        <translation>已保存配置 %1</translation>
    </message>
    <message>
        <source>Who flashes, and how many</source>
        <translation>操作员与数量</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>操作员</translation>
    </message>
    <message>
        <source>Lot</source>
        <translation>批次</translation>
    </message>
    <message>
        <source>Work order</source>
        <translation>工单</translation>
    </message>
    <message>
        <source>A value of its own in every board</source>
        <translation>每块板的唯一序列号</translation>
    </message>
    <message>
        <source>Written at (offset)</source>
        <translation>写入位置（偏移）</translation>
    </message>
    <message>
        <source>none, e.g. 0x1F000</source>
        <translation>不写入；例如 0x1F000</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>e.g. hex:6 or u32le</source>
        <translation>例如 hex:6 或 u32le</translation>
    </message>
    <message>
        <source>First value</source>
        <translation>起始值</translation>
    </message>
    <message>
        <source>Or a list of values (file)</source>
        <translation>或序列号清单（文件）</translation>
    </message>
    <message>
        <source>State file (values used)</source>
        <translation>状态文件（记录已用序列号）</translation>
    </message>
    <message>
        <source>Result hook</source>
        <translation>结果脚本</translation>
    </message>
    <message>
        <source>Command after each record</source>
        <translation>每条记录后运行的命令</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Time limit (s)</source>
        <translation>时限（秒）</translation>
    </message>
    <message>
        <source>Pause the slot when the hook fails</source>
        <translation>脚本失败时暂停该通道</translation>
    </message>
    <message>
        <source>Open profile…</source>
        <translation>打开配置…</translation>
    </message>
    <message>
        <source>Back to the tiles</source>
        <translation>返回通道画面</translation>
    </message>
    <message>
        <source>Line database</source>
        <translation>产线数据库</translation>
    </message>
    <message>
        <source>none, e.g. service=line3 (passwords in ~/.pgpass)</source>
        <translation>不用，例如 service=line3（密码放在 ~/.pgpass）</translation>
    </message>
    <message>
        <source>Or the line database&apos;s pool</source>
        <translation>或产线数据库的序列号池</translation>
    </message>
    <message>
        <source>none, e.g. line3-mac</source>
        <translation>不用，例如 line3-mac</translation>
    </message>
    <message>
        <source>Values taken ahead (lease)</source>
        <translation>预取值数（租约）</translation>
    </message>
    <message>
        <source>type the path of the port to add, e.g. /dev/pts/7</source>
        <translation>请输入要添加的串口路径，例如 /dev/pts/7</translation>
    </message>
    <message>
        <source>the port&apos;s path holds a control character; type it again</source>
        <translation>串口路径含有控制字符，请重新输入</translation>
    </message>
    <message>
        <source>%1: no such port; check the path (is the adapter plugged in?)</source>
        <translation>%1：没有这个串口，请检查路径（适配器是否已插好？）</translation>
    </message>
    <message>
        <source>%1 is not a serial port (not a character device)</source>
        <translation>%1 不是串口（不是字符设备）</translation>
    </message>
    <message>
        <source>%1 is in the list already; it is ticked</source>
        <translation>%1 已在列表中，已勾选</translation>
    </message>
    <message>
        <source>Added the port %1</source>
        <translation>已添加串口 %1</translation>
    </message>
    <message>
        <source>another port&apos;s name or path, e.g. ttyUSB0 or /dev/serial/by-id/…</source>
        <translation>其他串口的名称或路径，例如 ttyUSB0 或 /dev/serial/by-id/…</translation>
    </message>
    <message>
        <source>Add port</source>
        <translation>添加串口</translation>
    </message>
</context>
<context>
    <name>uartburn::stationui::StationHeader</name>
    <message>
        <source>Passed first time %1 · after retry %2 · rejected %3 · stopped %4</source>
        <translation>一次通过 %1 · 重试后通过 %2 · 不良 %3 · 中止 %4</translation>
    </message>
    <message>
        <source>%1 boards per hour · elapsed %2</source>
        <translation>%1 片/小时 · 已运行 %2</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Set-up</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Operator: %1    Lot: %2    Work order: %3</source>
        <translation>操作员：%1    批次：%2    工单：%3</translation>
    </message>
    <message>
        <source>%1 of %2 done</source>
        <translation>已完成 %1 / %2</translation>
    </message>
    <message>
        <source>Records cannot be saved (%1): fix the disk or folder, then press Enter</source>
        <translation>记录无法保存（%1）：请检查磁盘或文件夹，然后按回车键</translation>
    </message>
    <message>
        <source>no log: boards are not recorded</source>
        <translation>无记录文件：电路板不会被记录</translation>
    </message>
    <message>
        <source>Log: %1</source>
        <translation>记录：%1</translation>
    </message>
    <message>
        <source>Station: %1</source>
        <translation>工位：%1</translation>
    </message>
    <message>
        <source>Image %1: %2 bytes, SHA-256 %3…, %4 blocks to write</source>
        <translation>固件 %1：待写 %4 个数据块，%2 字节，SHA-256 %3…</translation>
    </message>
    <message>
        <source>below block 12</source>
        <translation>在数据块 12 之前</translation>
    </message>
    <message>
        <source>in blocks 126 and 127</source>
        <translation>在数据块 126 和 127 中</translation>
    </message>
    <message>
        <source>past the 128 KiB flash</source>
        <translation>超出 128 KiB 闪存</translation>
    </message>
    <message>
        <source>non-zero bytes at %1..%2 (%3) are not written</source>
        <translation>%1..%2（%3）的非零字节不会被写入</translation>
    </message>
    <message>
        <source>Warning: %1; a download writes blocks 12 to 125 only</source>
        <translation>注意：%1；下载只写入数据块 12 到 125</translation>
    </message>
    <message>
        <source>database unreachable since %1</source>
        <translation>数据库自 %1 起无法连接</translation>
    </message>
    <message>
        <source>no serial value left in the lease</source>
        <translation>租约中已无序列号</translation>
    </message>
    <message>
        <source>1 value left in the lease</source>
        <translation>租约中还剩 1 个值</translation>
    </message>
    <message>
        <source>%1 values left in the lease</source>
        <translation>租约中还剩 %1 个值</translation>
    </message>
    <message>
        <source>the database refuses the records: this login may not store them</source>
        <translation>数据库拒收记录：此登录无权写入</translation>
    </message>
    <message>
        <source>the database&apos;s schema is not this program&apos;s version</source>
        <translation>数据库结构的版本与本程序不符</translation>
    </message>
    <message>
        <source>the database answers too slowly</source>
        <translation>数据库应答太慢</translation>
    </message>
    <message>
        <source>the database refuses the records</source>
        <translation>数据库拒收记录</translation>
    </message>
    <message>
        <source>1 record waiting to be sent</source>
        <translation>1 条记录等待发送</translation>
    </message>
    <message>
        <source>%1 records waiting to be sent</source>
        <translation>%1 条记录等待发送</translation>
    </message>
    <message>
        <source>; </source>
        <translation>；</translation>
    </message>
    <message>
        <source>no serial value can be taken until it is back</source>
        <translation>数据库恢复前无法取得序列号</translation>
    </message>
</context>
<context>
    <name>uartburn::stationui::StationWindow</name>
    <message>
        <source>uartburn station</source>
        <translation>烧录工位</translation>
    </message>
    <message>
        <source>Boards are being flashed. Stop every slot and close?</source>
        <translation>正在烧录电路板。要停止所有通道并关闭吗？</translation>
    </message>
</context>
</TS>
