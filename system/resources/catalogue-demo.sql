-- The demo catalogue delivered with the installation: at least one model of every
-- family. URLs are paths on the maker's download server; the catalogue builder puts
-- the server of the build in front of them, makes the files they name and writes each
-- firmware file's MD5 into its row, so the digests always match what is served.
--
--   family 1 (Spreadtrum, serial port): 21 (its code KTR07 plays the volume-up
--            animation; its firmware, of some 18 MiB, takes ./run's paced demo
--            server several seconds), 22 (two extra parts), 199 (master model 999:
--            in no list)
--   family 2 (MediaTek, download only): 40
--   family 3 (Rockchip): 30
--   family 4 (TV, USB stick): 1001 (zip), 1002 (rar); ids above 999 are the TV
--            catalogue's own, replaced at every TV refresh
--   family 5 (Spreadtrum feature phone): 1 (three-dots key), 10 (green key)
--   family 6 (MediaTek): 60, and 158, which is never listed and is chosen by its
--            serial suffix only
--   family 7 (notebook): 156, whose boot archive TQL22Winpe.rar comes as its part
--
-- The tablet and notebook pictures of the device-type page are hidden, so the tablet
-- and the notebook are listed with the phones (type 0) to stay reachable.

INSERT INTO Devices (id, masterModelId, description, url_firmware, deviceSku, url_picture, bin_firmware,
                     chipsetId, Rewriter_Instruction, systemType, md5, tv_desc_menu, tv_desc_forcada,
                     Tminpendrive) VALUES
(1, 1, 'Vexlan Fone F1', '/quelmora/firmwares/VexlanFoneF1_V1.3.zip', 'VXF01',
    '/quelmora/images/fone_f1.png', 'VexlanFoneF1_V1.3.pac', 5, NULL, 0, NULL, NULL, NULL, NULL),
(10, 10, 'Vexlan Fone F2 Duo', '/quelmora/firmwares/VexlanFoneF2_V2.0.zip', 'VXF02',
    '/quelmora/images/fone_f2.png', 'VexlanFoneF2_V2.0.pac', 5, NULL, 0, NULL, NULL, NULL, NULL),
(21, 21, 'Vexlan Kotor 7', '/quelmora/firmwares/Kotor7_SPD_V4.1.zip', 'KTR07',
    '/quelmora/images/kotor7.jpg', 'Kotor7_SPD_V4.1.pac', 1, NULL, 0, NULL, NULL, NULL, NULL),
(22, 21, 'Vexlan Kotor 5', '/quelmora/firmwares/Kotor5_SPD_V3.8.zip', 'KTR05',
    '/quelmora/images/kotor5.jpg', 'Kotor5_SPD_V3.8.pac', 1, NULL, 0, NULL, NULL, NULL, NULL),
(30, 30, 'Vexlan Tab R10', '/quelmora/firmwares/TabR10_RK_V2.2.zip', 'TBR10',
    '/quelmora/images/tab_r10.jpg', 'update.img', 3, NULL, 0, NULL, NULL, NULL, NULL),
(40, 40, 'Vexlan Mira M2', '/quelmora/firmwares/MiraM2_MT6580_V1.5.zip', 'MRM02',
    '/quelmora/images/mira_m2.jpg', 'MT6580_Android_scatter.txt', 2, NULL, 0, NULL, NULL, NULL, NULL),
(60, 60, 'Vexlan Mira M6', '/quelmora/firmwares/MiraM6_MT6765_V5.0.zip', 'MRM06',
    '/quelmora/images/mira_m6.jpg', 'MT6765_Android_scatter.txt', 6, NULL, 0, NULL, NULL, NULL, NULL),
(156, 156, 'Vexlan Notebook NB14', '/quelmora/firmwares/NB14_Recovery_V1.0.zip', 'NB14Q',
    '/quelmora/images/notebook_nb14.png', 'install.wim', 7, NULL, 0, NULL, NULL, NULL, NULL),
(158, 60, 'Vexlan Mira M6 Pro', '/quelmora/firmwares/MiraM6Pro_MT6765_V5.2.zip', 'MRM6P',
    '/quelmora/images/mira_m6_pro.jpg', 'MT6765_Android_scatter.txt', 6, NULL, 0, NULL, NULL, NULL, NULL),
(199, 999, 'Vexlan Kotor 7 Beta', '/quelmora/firmwares/Kotor7Beta_SPD_V4.2.zip', 'KTR7B',
    '/quelmora/images/kotor7_beta.jpg', 'Kotor7Beta_SPD_V4.2.pac', 1, NULL, 0, NULL, NULL, NULL, NULL),
(1001, 1001, 'Vexlan TV 43 Smart', '/quelmora/firmwares/VexlanTV43_V7.1.zip', 'T43UH',
    '/quelmora/images/TV 43 Smart.jpg', NULL, 4, NULL, 2, NULL,
    '1. Conecte o pen drive na entrada USB da TV.
2. No controle remoto, pressione MENU e abra Configurações > Suporte > Atualização de software.
3. Escolha "Atualizar por USB" e confirme.
4. Aguarde: a TV desliga e liga sozinha. Não desligue a TV nem retire o pen drive durante a atualização.',
    '1. Desligue a TV da tomada.
2. Conecte o pen drive na entrada USB da TV.
3. Mantenha pressionado o botão POWER da TV e ligue-a na tomada.
4. Solte o botão quando a luz da TV piscar; a atualização começa sozinha e a TV reinicia ao final.',
    '04'),
(1002, 1002, 'Vexlan TV 32 HD', '/quelmora/firmwares/VexlanTV32_V3.4.rar', 'T32HD',
    '/quelmora/images/tv_32_hd.png', NULL, 4, NULL, 2, NULL,
    '1. Conecte o pen drive na entrada USB da TV.
2. Pressione SOURCE no controle remoto e escolha "USB".
3. Abra o arquivo de atualização e confirme com OK.
4. Aguarde a TV reiniciar; não desligue a TV durante a atualização.',
    '1. Desligue a TV da tomada.
2. Conecte o pen drive na entrada USB da TV.
3. Mantenha pressionada a tecla VOL- da TV e ligue-a na tomada.
4. Solte a tecla quando a luz piscar; a TV reinicia sozinha ao final.',
    '02');

INSERT INTO devices_aux (id, deviceId, url_firmware, md5) VALUES
(1, 22, '/quelmora/firmwares/Kotor5_modem.bin', NULL),
(2, 22, '/quelmora/firmwares/Kotor5_userdata.img', NULL),
(3, 156, '/quelmora/firmwares/TQL22Winpe.rar', NULL);

-- The last five characters of the serial numbers (letters in the case printed on the
-- label); WU42R is the example of the help panel.
INSERT INTO devicesRadical (radical, Iddevice) VALUES
('F1A01', 1), ('F1B07', 1),
('F2D10', 10),
('WU42R', 21), ('K7X21', 21),
('K5L22', 22),
('RT30A', 30),
('M2P40', 40),
('M6Q60', 60),
('NB156', 156),
('M6P58', 158),
('K7B99', 199);

INSERT INTO mastermodel (id, mastermodel, radical) VALUES
(1, 'Vexlan Fone F1', 'F1A01'),
(10, 'Vexlan Fone F2 Duo', 'F2D10'),
(21, 'Vexlan Kotor', 'WU42R'),
(30, 'Vexlan Tab R10', 'RT30A'),
(40, 'Vexlan Mira M2', 'M2P40'),
(60, 'Vexlan Mira M6', 'M6Q60'),
(156, 'Vexlan Notebook NB14', 'NB156'),
(1001, 'Vexlan TV 43 Smart', 'T43UH'),
(1002, 'Vexlan TV 32 HD', 'T32HD');
