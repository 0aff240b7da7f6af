   BBS Name: Board
Dial Number: ?
 City,State: Town
